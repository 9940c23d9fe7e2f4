package kit;

import flash.display.GradientType;
import flash.display.Graphics;
import flash.geom.Matrix;
import flash.text.TextField;
import flash.text.TextFieldAutoSize;
import flash.text.TextFormat;
import flash.text.TextFormatAlign;

/** Colours and text helpers the media movies share with the course shell's look. */
class Look {
	// Device font: Cyrillic needs no embedded glyphs then.
	public static inline var FONT = "_sans";

	public static inline var PAGE_TOP = 0xF4F7FB;
	public static inline var PAGE_BOTTOM = 0xD9E3EE;
	public static inline var HEADER = 0x1F4E79;
	public static inline var INK = 0x1E2A36;
	public static inline var MUTED = 0x5E6E7E;
	public static inline var ACCENT = 0x2E6DB4;
	public static inline var ACCENT_HOVER = 0x24588F;
	public static inline var WARM = 0xC0392B;
	public static inline var LINE = 0xDCE3EB;
	public static inline var ROW_ALT = 0xF6F8FB;
	public static inline var SECTION = 0xE3EEF9;

	public static function format(size:Int, color:Int, bold:Bool = false, ?align:TextFormatAlign):TextFormat {
		var f = new TextFormat(FONT, size, color, bold);
		f.align = align != null ? align : TextFormatAlign.LEFT;
		return f;
	}

	/** A text that is read, not edited or selected, sized to its content. */
	public static function label(text:String, size:Int, color:Int, bold:Bool = false):TextField {
		var t = new TextField();
		t.defaultTextFormat = format(size, color, bold);
		t.selectable = false;
		t.mouseEnabled = false;
		t.autoSize = TextFieldAutoSize.LEFT;
		t.text = text;
		return t;
	}

	/** A fixed-width text that wraps onto several lines. */
	public static function paragraph(text:String, width:Float, size:Int, color:Int, ?align:TextFormatAlign):TextField {
		var t = new TextField();
		t.defaultTextFormat = format(size, color, false, align);
		t.selectable = false;
		t.mouseEnabled = false;
		t.multiline = true;
		t.wordWrap = true;
		t.width = width;
		t.autoSize = align == TextFormatAlign.CENTER ? TextFieldAutoSize.CENTER : TextFieldAutoSize.LEFT;
		t.text = text;
		return t;
	}

	/** A vertical gradient over the rectangle, top colour to bottom colour. */
	public static function verticalGradient(g:Graphics, x:Float, y:Float, w:Float, h:Float, top:Int, bottom:Int):Void {
		var m = new Matrix();
		m.createGradientBox(w, h, Math.PI / 2, x, y);
		g.beginGradientFill(GradientType.LINEAR, [top, bottom], [1, 1], [0, 255], m);
		g.drawRect(x, y, w, h);
		g.endFill();
	}

	/** The page background and a dark title bar with a title and a subtitle. */
	public static function page(g:Graphics, width:Float, height:Float):Void {
		verticalGradient(g, 0, 0, width, height, PAGE_TOP, PAGE_BOTTOM);
		g.beginFill(HEADER);
		g.drawRect(0, 0, width, 56);
		g.endFill();
	}
}
