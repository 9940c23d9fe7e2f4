/**
	What the registration form collects. The host itself builds the stored
	record from it (patronymic, birth date, class number and so on are fixed
	by the host), so the shell sends only these fields.
**/
class Registration {
	public var name(default, null):String;
	public var surname(default, null):String;
	public var classLetter(default, null):String;
	public var password(default, null):String;
	public var passwordAgain(default, null):String;
	public var desktopShortcut(default, null):Bool;

	public function new(name:String, surname:String, classLetter:String, password:String, passwordAgain:String,
			desktopShortcut:Bool = false) {
		this.name = Protocol.cleanField(name);
		this.surname = Protocol.cleanField(surname);
		this.classLetter = Protocol.normaliseClassLetter(classLetter);
		this.password = Protocol.cleanField(password);
		this.passwordAgain = Protocol.cleanField(passwordAgain);
		this.desktopShortcut = desktopShortcut;
	}

	/** The login the new pupil will use from now on. */
	public function toLogin():Login {
		return new Login(surname, name, classLetter, password);
	}
}
