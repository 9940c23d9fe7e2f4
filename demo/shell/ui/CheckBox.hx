package ui;

import flash.display.Shape;
import flash.display.Sprite;
import flash.events.MouseEvent;

/** A box with a tick and a caption; a click anywhere on it toggles. */
class CheckBox extends Sprite {
	static inline var SIZE = 18;

	var box:Shape;

	public var checked(default, set):Bool;

	public function new(caption:String, checked:Bool) {
		super();
		buttonMode = true;
		useHandCursor = true;
		mouseChildren = false;
		box = new Shape();
		addChild(box);
		var label = Theme.label(caption, 13, Theme.INK);
		label.x = SIZE + 8;
		label.y = Math.round((SIZE - label.height) / 2);
		addChild(label);
		// A transparent hit area over box and caption.
		graphics.beginFill(0xFFFFFF, 0);
		graphics.drawRect(0, 0, label.x + label.width, SIZE);
		graphics.endFill();
		this.checked = checked;
		addEventListener(MouseEvent.CLICK, function(_) this.checked = !this.checked);
	}

	function set_checked(value:Bool):Bool {
		checked = value;
		var g = box.graphics;
		g.clear();
		g.lineStyle(1.5, value ? Theme.ACCENT : Theme.FIELD_BORDER);
		g.beginFill(value ? Theme.ACCENT : 0xFFFFFF);
		g.drawRoundRect(0, 0, SIZE, SIZE, 5, 5);
		g.endFill();
		if (value) {
			g.lineStyle(2.5, 0xFFFFFF);
			g.moveTo(4, 9);
			g.lineTo(8, 13);
			g.lineTo(14, 5);
		}
		return value;
	}
}
