package ui;

import flash.display.Sprite;

/** Surname, first name, class letter, password, "remember me", and "Войти". */
class LoginForm extends Sprite {
	public var surname(default, null):InputField;
	public var firstName(default, null):InputField;
	public var classLetter(default, null):InputField;
	public var password(default, null):InputField;
	public var remember(default, null):CheckBox;
	public var submit(default, null):Button;

	public function new(width:Float, onSubmit:Void->Void) {
		super();
		surname = add(new InputField(Texts.SURNAME, width).forName(), 0);
		firstName = add(new InputField(Texts.NAME, width).forName(), 1);
		classLetter = add(new InputField(Texts.CLASS_LETTER_LOGIN, 60).forClassLetter(), 2);
		password = add(new InputField(Texts.PASSWORD, width, true), 3);
		// Off until asked for: school computers are shared, and a remembered
		// login fills in the password for whoever sits down next.
		remember = new CheckBox(Texts.REMEMBER, false);
		remember.y = 4 * 52 + 12;
		addChild(remember);
		submit = new Button(Texts.LOG_IN, width, 40, Primary, onSubmit);
		submit.y = remember.y + 38;
		addChild(submit);
		var order = 1;
		for (f in [surname, firstName, classLetter, password])
			f.field.tabIndex = order++;
	}

	public function read():Login {
		return new Login(surname.text, firstName.text, classLetter.text, password.text);
	}

	public function fill(login:Login):Void {
		surname.text = login.surname;
		firstName.text = login.name;
		classLetter.text = login.classLetter;
		password.text = login.password;
		// It was remembered because its owner asked for it last time.
		remember.checked = true;
	}

	/** The first field still empty, or the password field. */
	public function nextEmpty():InputField {
		for (f in [surname, firstName, password])
			if (f.text == "")
				return f;
		return password;
	}

	function add(f:InputField, row:Int):InputField {
		f.y = row * 52;
		addChild(f);
		return f;
	}
}
