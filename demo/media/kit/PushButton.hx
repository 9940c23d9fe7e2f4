package kit;

import flash.display.Sprite;
import flash.events.MouseEvent;
import flash.text.TextField;
import flash.text.TextFieldAutoSize;
import flash.text.TextFormatAlign;

/** A drawn push button with a centred caption. */
class PushButton extends Sprite {
	var w:Float;
	var h:Float;
	var fill:Int;
	var hoverFill:Int;
	var ink:Int;
	var caption:TextField;
	var hovered = false;

	public function new(text:String, width:Float, height:Float, onClick:Void->Void, fill:Int = Look.ACCENT,
			hoverFill:Int = Look.ACCENT_HOVER, ink:Int = 0xFFFFFF, fontSize:Int = 14) {
		super();
		this.w = width;
		this.h = height;
		this.fill = fill;
		this.hoverFill = hoverFill;
		this.ink = ink;
		buttonMode = true;
		useHandCursor = true;
		mouseChildren = false;

		caption = new TextField();
		caption.defaultTextFormat = Look.format(fontSize, ink, true, TextFormatAlign.CENTER);
		caption.selectable = false;
		caption.mouseEnabled = false;
		caption.width = width;
		caption.autoSize = TextFieldAutoSize.CENTER;
		addChild(caption);
		setText(text);

		addEventListener(MouseEvent.ROLL_OVER, function(_) {
			hovered = true;
			redraw();
		});
		addEventListener(MouseEvent.ROLL_OUT, function(_) {
			hovered = false;
			redraw();
		});
		addEventListener(MouseEvent.CLICK, function(_) onClick());
		redraw();
	}

	public function setText(text:String):Void {
		// The caption keeps its centre: it was laid out over the full width.
		caption.text = text;
		caption.y = Math.round((h - caption.height) / 2);
	}

	function redraw():Void {
		graphics.clear();
		graphics.beginFill(hovered ? hoverFill : fill);
		graphics.drawRoundRect(0, 0, w, h, 10, 10);
		graphics.endFill();
	}
}
