package ui;

import flash.display.Sprite;
import flash.text.TextField;
import flash.text.TextFormatAlign;

enum StatusKind {
	Info;
	Success;
	Error;
}

/** The message line under the card, and in small print the last command sent and the last reply. */
class StatusBar extends Sprite {
	static inline var MIN_HEIGHT = 34;
	static inline var LINE_LENGTH = 100;

	var w:Float;
	var message:TextField;
	var command:TextField;
	var reply:TextField;

	public function new(width:Float) {
		super();
		this.w = width;
		message = Theme.paragraph("", width - 24, 13, Theme.INFO_TEXT, TextFormatAlign.CENTER);
		message.x = 12;
		addChild(message);
		command = line(width);
		addChild(command);
		reply = line(width);
		addChild(reply);
	}

	public function show(kind:StatusKind, text:String):Void {
		var back = switch (kind) {
			case Info: Theme.INFO_BACK;
			case Success: Theme.SUCCESS_BACK;
			case Error: Theme.ERROR_BACK;
		}
		message.textColor = switch (kind) {
			case Info: Theme.INFO_TEXT;
			case Success: Theme.SUCCESS_TEXT;
			case Error: Theme.ERROR_TEXT;
		}
		message.text = text;
		var h = Math.max(MIN_HEIGHT, message.height + 12);
		message.y = Math.round((h - message.height) / 2);
		graphics.clear();
		graphics.beginFill(back);
		graphics.drawRoundRect(0, 0, w, h, 10, 10);
		graphics.endFill();
		command.y = h + 3;
		reply.y = h + 17;
	}

	/** Shows a command as sent (passwords hidden by the caller), shortened to one line. */
	public function showCommand(text:String):Void {
		command.text = Texts.COMMAND_PREFIX + oneLine(text);
		reply.text = "";
	}

	/** Shows a reply as it came, shortened to one line. */
	public function showReply(text:String):Void {
		reply.text = Texts.REPLY_PREFIX + oneLine(text);
	}

	// One line of small print, cut at the bar's edge.
	static function line(width:Float):TextField {
		var t = new TextField();
		t.defaultTextFormat = Theme.format(11, Theme.MUTED, false, TextFormatAlign.CENTER);
		t.selectable = false;
		t.mouseEnabled = false;
		t.multiline = false;
		t.wordWrap = false;
		t.width = width;
		t.height = 16;
		return t;
	}

	static function oneLine(text:String):String {
		return text.length > LINE_LENGTH ? text.substr(0, LINE_LENGTH - 1) + "…" : text;
	}
}
