package ui;

import flash.display.Sprite;
import flash.text.TextField;
import flash.text.TextFormatAlign;

/** A yes/no question over a dimmed screen ("end the program?", "delete this user?"). */
class ConfirmDialog extends Sprite {
	static inline var BOX_W = 420;
	static inline var BOX_H = 200;

	var title:TextField;
	var text:TextField;
	var onYes:Void->Void;

	public var yes(default, null):Button;
	public var no(default, null):Button;

	public function new() {
		super();
		// The dimmed layer also takes every click meant for the screen below;
		// it reaches as far as the page does.
		graphics.beginFill(0x000000, 0.45);
		graphics.drawRect(-Theme.BLEED, -Theme.BLEED, Theme.WIDTH + 2 * Theme.BLEED, Theme.HEIGHT + 2 * Theme.BLEED);
		graphics.endFill();

		var box = new Sprite();
		box.x = Math.round((Theme.WIDTH - BOX_W) / 2);
		box.y = Math.round((Theme.HEIGHT - BOX_H) / 2);
		box.graphics.beginFill(0x000000, 0.15);
		box.graphics.drawRoundRect(0, 4, BOX_W, BOX_H, 16, 16);
		box.graphics.endFill();
		box.graphics.beginFill(Theme.CARD);
		box.graphics.drawRoundRect(0, 0, BOX_W, BOX_H, 16, 16);
		box.graphics.endFill();
		addChild(box);

		title = Theme.label("", 18, Theme.INK, true);
		title.x = 28;
		title.y = 24;
		box.addChild(title);
		text = Theme.paragraph("", BOX_W - 56, 15, Theme.MUTED, TextFormatAlign.LEFT);
		text.x = 28;
		text.y = 62;
		box.addChild(text);

		yes = new Button("", 150, 38, Danger, answerYes);
		yes.x = BOX_W - 28 - 150;
		yes.y = BOX_H - 28 - 38;
		box.addChild(yes);
		no = new Button(Texts.CONFIRM_NO, 150, 38, Secondary, close);
		no.x = yes.x - 12 - 150;
		no.y = yes.y;
		box.addChild(no);
		visible = false;
	}

	/** Shows the question; onYes runs when it is answered with yes. */
	public function ask(titleText:String, question:String, yesText:String, onYes:Void->Void):Void {
		title.text = titleText;
		text.text = question;
		yes.setText(yesText);
		this.onYes = onYes;
		visible = true;
	}

	public function close():Void {
		visible = false;
		onYes = null;
	}

	function answerYes():Void {
		var action = onYes;
		close();
		if (action != null)
			action();
	}
}
