/**
	One user of the host's user list: the host sends first name, surname,
	class letter and id joined by ","; a privileged user has no class letter.
**/
class UserEntry {
	public var id(default, null):Int;
	public var name(default, null):String;
	public var surname(default, null):String;
	public var classLetter(default, null):String;

	public function new(id:Int, name:String, surname:String, classLetter:String) {
		this.id = id;
		this.name = name;
		this.surname = surname;
		this.classLetter = classLetter;
	}

	/**
		Reads one row; null when it is none. The host does not escape ",": a
		comma in a name registered elsewhere gives more pieces, read from both
		ends (first name first, id and letter last, the surname between).
	**/
	public static function parse(row:String):Null<UserEntry> {
		var f = row.split(",");
		if (f.length < 4 || !Protocol.isDecimal(f[f.length - 1]))
			return null;
		var id = Std.parseInt(f[f.length - 1]);
		return new UserEntry(id, f[0], f.slice(1, f.length - 2).join(","), f[f.length - 2]);
	}

	/** Whether this entry is the pupil a login names (the host compares the letter byte for byte). */
	public function matches(login:Login):Bool {
		return login != null && surname == login.surname && name == login.name && classLetter == login.classLetter;
	}
}
