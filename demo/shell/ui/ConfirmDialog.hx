package ui;

import flash.display.Sprite;
import flash.text.TextFormatAlign;

/** "End the program?" over a dimmed screen; answers through two callbacks. */
class ConfirmDialog extends Sprite {
	static inline var BOX_W = 380;
	static inline var BOX_H = 184;

	public var yes(default, null):Button;
	public var no(default, null):Button;

	public function new(onYes:Void->Void, onNo:Void->Void) {
		super();
		// The dimmed layer also takes every click meant for the screen below.
		graphics.beginFill(0x000000, 0.45);
		graphics.drawRect(0, 0, Theme.WIDTH, Theme.HEIGHT);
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

		var title = Theme.label(Texts.CONFIRM_TITLE, 18, Theme.INK, true);
		title.x = 28;
		title.y = 24;
		box.addChild(title);
		var text = Theme.paragraph(Texts.CONFIRM_TEXT, BOX_W - 56, 15, Theme.MUTED, TextFormatAlign.LEFT);
		text.x = 28;
		text.y = 62;
		box.addChild(text);

		yes = new Button(Texts.CONFIRM_YES, 150, 38, Danger, onYes);
		yes.x = BOX_W - 28 - 150;
		yes.y = BOX_H - 28 - 38;
		box.addChild(yes);
		no = new Button(Texts.CONFIRM_NO, 150, 38, Secondary, onNo);
		no.x = yes.x - 12 - 150;
		no.y = yes.y;
		box.addChild(no);
	}
}
