package ui;

import flash.display.Sprite;
import flash.events.FocusEvent;
import flash.text.TextField;
import flash.text.TextFieldType;

/** A caption over an editable one-line text field. */
class InputField extends Sprite {
	// Characters the host cannot carry inside a field.
	static inline var NAME_CHARACTERS = "^;\"&";
	static inline var CLASS_LETTERS = "а-яА-ЯёЁ";

	public var field(default, null):TextField;

	public var text(get, set):String;

	public function new(caption:String, width:Float, ?password:Bool = false) {
		super();
		var label = Theme.label(caption, 12, Theme.MUTED);
		addChild(label);

		field = new TextField();
		field.type = TextFieldType.INPUT;
		field.defaultTextFormat = Theme.format(15, Theme.INK);
		field.border = true;
		field.borderColor = Theme.FIELD_BORDER;
		field.background = true;
		field.backgroundColor = 0xFFFFFF;
		field.multiline = false;
		field.wordWrap = false;
		field.width = width;
		field.height = 28;
		field.y = 18;
		field.maxChars = 40;
		field.restrict = NAME_CHARACTERS;
		field.displayAsPassword = password;
		field.addEventListener(FocusEvent.FOCUS_IN, function(_) field.borderColor = Theme.FIELD_FOCUS);
		field.addEventListener(FocusEvent.FOCUS_OUT, function(_) field.borderColor = Theme.FIELD_BORDER);
		addChild(field);
	}

	/**
		A first name or surname: besides what no field may hold, no folder
		separator, since the host makes a folder of the name.
	**/
	public function forName():InputField {
		field.restrict = NAME_CHARACTERS + "/\\\\";
		return this;
	}

	/** Accept a single Cyrillic letter only. */
	public function forClassLetter():InputField {
		field.maxChars = 1;
		field.restrict = CLASS_LETTERS;
		return this;
	}

	function get_text():String {
		return field.text;
	}

	function set_text(value:String):String {
		field.text = value;
		return value;
	}
}
