package ui;

import flash.display.Sprite;

/** First name, surname, class letter, password twice, and "Зарегистрироваться". */
class RegistrationForm extends Sprite {
	public var firstName(default, null):InputField;
	public var surname(default, null):InputField;
	public var classLetter(default, null):InputField;
	public var password(default, null):InputField;
	public var passwordAgain(default, null):InputField;
	public var submit(default, null):Button;

	public function new(width:Float, onSubmit:Void->Void) {
		super();
		firstName = add(new InputField(Texts.NAME, width), 0);
		surname = add(new InputField(Texts.SURNAME, width), 1);
		classLetter = add(new InputField(Texts.CLASS_LETTER, 60).forClassLetter(), 2);
		password = add(new InputField(Texts.PASSWORD, width, true), 3);
		passwordAgain = add(new InputField(Texts.PASSWORD_AGAIN, width, true), 4);
		submit = new Button(Texts.REGISTER, width, 40, Primary, onSubmit);
		submit.y = 5 * 52 + 12;
		addChild(submit);
		var order = 11;
		for (f in [firstName, surname, classLetter, password, passwordAgain])
			f.field.tabIndex = order++;
	}

	public function read():Registration {
		return new Registration(firstName.text, surname.text, classLetter.text, password.text, passwordAgain.text);
	}

	/** Empties every field, ready for the next pupil. */
	public function clear():Void {
		for (f in [firstName, surname, classLetter, password, passwordAgain])
			f.text = "";
	}

	function add(f:InputField, row:Int):InputField {
		f.y = row * 52;
		addChild(f);
		return f;
	}
}
