/**
	A login as the host takes it and remembers it: surname, first name,
	class letter, password. Fields are kept clean (see Protocol.cleanField).
**/
class Login {
	public var surname(default, null):String;
	public var name(default, null):String;
	public var classLetter(default, null):String;
	public var password(default, null):String;

	public function new(surname:String, name:String, classLetter:String, password:String) {
		this.surname = Protocol.cleanField(surname);
		this.name = Protocol.cleanField(name);
		this.classLetter = Protocol.normaliseClassLetter(classLetter);
		this.password = Protocol.cleanField(password);
	}

	/**
		True when the host can check this login. The class letter may be
		empty: privileged users log in with any letter.
	**/
	public function isComplete():Bool {
		return surname != "" && name != "" && password != "";
	}

	public function isEmpty():Bool {
		return surname == "" && name == "" && classLetter == "" && password == "";
	}
}
