package ui;

import flash.display.Sprite;
import flash.events.MouseEvent;
import flash.text.TextField;
import flash.text.TextFieldAutoSize;
import flash.text.TextFormatAlign;

enum ButtonStyle {
	Primary;
	Danger;
	Secondary;
	/** White outline, for the dark header. */
	OnDark;
	/** Green: a right answer. */
	Right;
}

/** A push button: a drawn Sprite with a centred label. */
class Button extends Sprite {
	var style:ButtonStyle;
	var w:Float;
	var h:Float;
	var caption:TextField;
	var hovered = false;
	var onClick:Void->Void;

	public function new(text:String, width:Float, height:Float, style:ButtonStyle, onClick:Void->Void, fontSize:Int = 15) {
		super();
		this.style = style;
		this.w = width;
		this.h = height;
		this.onClick = onClick;
		buttonMode = true;
		useHandCursor = true;
		mouseChildren = false;

		caption = new TextField();
		caption.defaultTextFormat = Theme.format(fontSize, 0, true, TextFormatAlign.CENTER);
		caption.selectable = false;
		caption.mouseEnabled = false;
		caption.width = width;
		caption.autoSize = TextFieldAutoSize.CENTER;
		caption.text = text;
		caption.y = Math.round((height - caption.height) / 2);
		addChild(caption);

		addEventListener(MouseEvent.ROLL_OVER, function(_) {
			hovered = true;
			redraw();
		});
		addEventListener(MouseEvent.ROLL_OUT, function(_) {
			hovered = false;
			redraw();
		});
		addEventListener(MouseEvent.CLICK, function(_) click());
		redraw();
	}

	/** False: drawn faded, and clicks do nothing. */
	public var enabled(default, set):Bool = true;

	/** Runs the button's action, as a mouse click does. */
	public function click():Void {
		if (enabled)
			onClick();
	}

	public function setStyle(style:ButtonStyle):Void {
		this.style = style;
		redraw();
	}

	public function setText(text:String):Void {
		caption.text = text;
		caption.y = Math.round((h - caption.height) / 2);
	}

	function set_enabled(value:Bool):Bool {
		enabled = value;
		buttonMode = value;
		useHandCursor = value;
		alpha = value ? 1.0 : 0.45;
		return value;
	}

	function redraw():Void {
		var fill:Int;
		var fillAlpha = 1.0;
		var line = -1;
		var text:Int;
		switch (style) {
			case Primary:
				fill = hovered ? Theme.ACCENT_HOVER : Theme.ACCENT;
				text = 0xFFFFFF;
			case Danger:
				fill = hovered ? Theme.DANGER_HOVER : Theme.DANGER;
				text = 0xFFFFFF;
			case Right:
				fill = hovered ? Theme.RIGHT_HOVER : Theme.RIGHT;
				text = 0xFFFFFF;
			case Secondary:
				fill = hovered ? Theme.INFO_BACK : 0xFFFFFF;
				line = Theme.ACCENT;
				text = Theme.ACCENT;
			case OnDark:
				fill = 0xFFFFFF;
				fillAlpha = hovered ? 0.18 : 0.06;
				line = 0xFFFFFF;
				text = 0xFFFFFF;
		}
		graphics.clear();
		if (line >= 0)
			graphics.lineStyle(1.5, line);
		graphics.beginFill(fill, fillAlpha);
		graphics.drawRoundRect(0, 0, w, h, 10, 10);
		graphics.endFill();
		caption.textColor = text;
	}
}
