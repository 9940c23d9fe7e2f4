package ui;

import flash.text.TextField;
import flash.text.TextFieldAutoSize;
import flash.text.TextFormat;
import flash.text.TextFormatAlign;

/** Colours, sizes and text helpers shared by every piece of the screen. */
class Theme {
	public static inline var WIDTH = 800;
	public static inline var HEIGHT = 595;
	// How far the page's background reaches past the stage on every side,
	// in stage pixels: more than any window's spare strip at its scale.
	public static inline var BLEED = 4000;

	// Device font: Cyrillic needs no embedded glyphs then.
	public static inline var FONT = "_sans";

	public static inline var PAGE_TOP = 0xF4F7FB;
	public static inline var PAGE_BOTTOM = 0xD9E3EE;
	public static inline var HEADER = 0x1F4E79;
	public static inline var HEADER_TEXT = 0xFFFFFF;
	public static inline var HEADER_MUTED = 0xC9DCEF;
	public static inline var CARD = 0xFFFFFF;
	public static inline var TAB_IDLE = 0xEEF2F7;
	public static inline var INK = 0x1E2A36;
	public static inline var MUTED = 0x5E6E7E;
	public static inline var ACCENT = 0x2E6DB4;
	public static inline var ACCENT_HOVER = 0x24588F;
	public static inline var DANGER = 0xC0392B;
	public static inline var DANGER_HOVER = 0x9E2E22;
	public static inline var RIGHT = 0x2E8B47;
	public static inline var RIGHT_HOVER = 0x226B36;
	public static inline var ROW_ALT = 0xF6F8FB;
	public static inline var ROW_SELECTED = 0xD6E6F7;
	public static inline var LINE = 0xDCE3EB;
	public static inline var FIELD_BORDER = 0x9DB0C4;
	public static inline var FIELD_FOCUS = 0x2E6DB4;

	public static inline var INFO_BACK = 0xE3EEF9;
	public static inline var INFO_TEXT = 0x1F4E79;
	public static inline var SUCCESS_BACK = 0xE3F4E5;
	public static inline var SUCCESS_TEXT = 0x22602A;
	public static inline var ERROR_BACK = 0xFBE5E2;
	public static inline var ERROR_TEXT = 0x9E2E22;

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
}
