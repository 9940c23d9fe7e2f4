package ui;

import flash.display.Sprite;

/**
	First name, surname, class letter, password twice, whether to put a
	shortcut to the personal folder on the desktop, and "Зарегистрироваться".
**/
class RegistrationForm extends Sprite {
	public var firstName(default, null):InputField;
	public var surname(default, null):InputField;
	public var classLetter(default, null):InputField;
	public var password(default, null):InputField;
	public var passwordAgain(default, null):InputField;
	public var shortcut(default, null):CheckBox;
	public var submit(default, null):Button;

	public function new(width:Float, onSubmit:Void->Void) {
		super();
		firstName = add(new InputField(Texts.NAME, width).forName(), 0, 0);
		surname = add(new InputField(Texts.SURNAME, width).forName(), 0, 1);
		classLetter = add(new InputField(Texts.CLASS_LETTER, 60).forClassLetter(), 0, 2);
		var half = (width - 12) / 2;
		password = add(new InputField(Texts.PASSWORD, half, true), 0, 3);
		passwordAgain = add(new InputField(Texts.PASSWORD_AGAIN, half, true), half + 12, 3);
		shortcut = new CheckBox(Texts.SHORTCUT, false);
		shortcut.y = 4 * 52 + 12;
		addChild(shortcut);
		submit = new Button(Texts.REGISTER, width, 40, Primary, onSubmit);
		submit.y = shortcut.y + 38;
		addChild(submit);
		var order = 11;
		for (f in [firstName, surname, classLetter, password, passwordAgain])
			f.field.tabIndex = order++;
	}

	public function read():Registration {
		return new Registration(firstName.text, surname.text, classLetter.text, password.text, passwordAgain.text, shortcut.checked);
	}

	/** Empties every field, ready for the next pupil. */
	public function clear():Void {
		for (f in [firstName, surname, classLetter, password, passwordAgain])
			f.text = "";
		shortcut.checked = false;
	}

	function add(f:InputField, x:Float, row:Int):InputField {
		f.x = x;
		f.y = row * 52;
		addChild(f);
		return f;
	}
}
