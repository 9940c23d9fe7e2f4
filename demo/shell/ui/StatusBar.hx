package ui;

import flash.display.Sprite;
import flash.text.TextField;
import flash.text.TextFormatAlign;

enum StatusKind {
	Info;
	Success;
	Error;
}

/** The message line under the card, and the last reply in small print. */
class StatusBar extends Sprite {
	static inline var MIN_HEIGHT = 34;
	static inline var REPLY_LENGTH = 110;

	var w:Float;
	var message:TextField;
	var reply:TextField;

	public function new(width:Float) {
		super();
		this.w = width;
		message = Theme.paragraph("", width - 24, 13, Theme.INFO_TEXT, TextFormatAlign.CENTER);
		message.x = 12;
		addChild(message);
		reply = Theme.paragraph("", width, 11, Theme.MUTED, TextFormatAlign.CENTER);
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
		reply.y = h + 4;
	}

	/** Shows a reply as it came, shortened to one line. */
	public function showReply(text:String):Void {
		var line = text.length > REPLY_LENGTH ? text.substr(0, REPLY_LENGTH - 1) + "…" : text;
		reply.text = Texts.REPLY_PREFIX + line;
	}
}
