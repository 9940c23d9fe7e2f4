/**
	The parts of the host's user record the shell shows. The record has 14
	fields joined by ";": 0 id, 1 first name, 3 surname, 8 class number,
	9 class letter, 13 privileges ("1" for a privileged user); field 7 holds
	the stored (enciphered) password.
**/
class UserRecord {
	public static inline var FIELD_COUNT = 14;
	public static inline var PASSWORD_FIELD = 7;

	public var id(default, null):Int;
	public var name(default, null):String;
	public var surname(default, null):String;
	public var classNumber(default, null):String;
	public var classLetter(default, null):String;
	public var privileged(default, null):Bool;

	function new(id:Int, name:String, surname:String, classNumber:String, classLetter:String, privileged:Bool) {
		this.id = id;
		this.name = name;
		this.surname = surname;
		this.classNumber = classNumber;
		this.classLetter = classLetter;
		this.privileged = privileged;
	}

	/** Returns null when the text is not a user record. */
	public static function parse(text:String):Null<UserRecord> {
		var f = text.split(";");
		if (f.length != FIELD_COUNT || !Protocol.isDecimal(f[0]))
			return null;
		return new UserRecord(Std.parseInt(f[0]), f[1], f[3], f[8], f[9], f[13] == "1");
	}
}
