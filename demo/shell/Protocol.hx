/**
	The text side of talking to the host: command arguments out, replies in.
	No Flash API here, so the rules can be checked on any Haxe target.
**/
class Protocol {
	/** Shown instead of a password when a reply is displayed. */
	public static inline var HIDDEN = "***";

	/**
		Removes what would break the host's texts and trims the rest:
		";" separates fields, the host deletes every '"', and "&" separates
		reply pairs (a remembered login comes back inside a reply).
		Control characters have no place in a one-line field.
	**/
	public static function cleanField(text:Null<String>):String {
		if (text == null)
			return "";
		var out = new StringBuf();
		for (i in 0...text.length) {
			var c = text.charCodeAt(i);
			if (c < 0x20 || c == 0x7F || c == ";".code || c == '"'.code || c == "&".code)
				continue;
			out.addChar(c);
		}
		return StringTools.trim(out.toString());
	}

	/**
		The class letter as the host compares it (byte for byte): one letter,
		lower case, so "А" typed at login finds a pupil registered with "а".
	**/
	public static function normaliseClassLetter(text:Null<String>):String {
		var clean = cleanField(text);
		return clean == "" ? "" : lowerCase(clean.charCodeAt(0));
	}

	/** "validateUser" argument: surname;first name;class letter;password. */
	public static function loginArgument(login:Login):String {
		return [login.surname, login.name, login.classLetter, login.password].join(";");
	}

	/**
		"addUser" argument: first name;surname;class letter;password;shortcut
		flag. Note the order: first name before surname, unlike a login.
	**/
	public static function registrationArgument(r:Registration):String {
		return [r.name, r.surname, r.classLetter, r.password, r.desktopShortcut ? "1" : "0"].join(";");
	}

	/**
		"app_exit" argument: the login for the host to remember, or "0" to
		make it forget. An incomplete login is never sent: the host splits it
		by position and an empty last field would be lost.
	**/
	public static function exitArgument(login:Null<Login>):String {
		return login != null && login.isComplete() ? loginArgument(login) : "0";
	}

	/** Why the login cannot be sent yet, or null when it can. */
	public static function loginProblem(login:Login):Null<String> {
		return login.isComplete() ? null : Texts.FILL_LOGIN;
	}

	/** Why the registration cannot be sent yet, or null when it can. */
	public static function registrationProblem(r:Registration):Null<String> {
		if (r.name == "" || r.surname == "" || r.classLetter == "" || r.password == "")
			return Texts.FILL_ALL;
		if (r.password != r.passwordAgain)
			return Texts.PASSWORDS_DIFFER;
		return null;
	}

	/**
		Reads one variable the host set. The host sends "name=value" split at
		the first "="; "askedLogin = nil" arrives with blanks around both
		parts, so both are trimmed.
	**/
	public static function parseReply(rawName:Null<String>, rawValue:Null<String>):Reply {
		var name = StringTools.trim(rawName == null ? "" : rawName);
		var value = StringTools.trim(rawValue == null ? "" : rawValue);
		switch (name) {
			case "validated":
				if (value == "false")
					return ValidationRefused;
				if (value == "nety_basi")
					return NoDatabase(ValidateUser);
				var user = UserRecord.parse(value);
				return user != null ? Validated(user) : Unreadable(name, value);
			case "registred":
				if (value == "false")
					return RegistrationRefused;
				if (value == "nety_basi")
					return NoDatabase(AddUser);
				return isDecimal(value) ? Registered(Std.parseInt(value)) : Unreadable(name, value);
			case "askedLogin":
				if (value == "nil")
					return NoRememberedLogin;
				var f = value.split(";");
				return f.length == 4 ? RememberedLogin(new Login(f[0], f[1], f[2], f[3])) : Unreadable(name, value);
			case "exit":
				return value == "true" ? ExitRequested : Ignored(name, value);
			default:
				return Ignored(name, value);
		}
	}

	/**
		The reply as it may be shown on screen: passwords (the stored form in
		a user record, the plain one in a remembered login) are hidden.
	**/
	public static function displayText(rawName:Null<String>, rawValue:Null<String>):String {
		var name = StringTools.trim(rawName == null ? "" : rawName);
		var value = rawValue == null ? "" : rawValue;
		var hide = switch (name) {
			case "validated": UserRecord.PASSWORD_FIELD;
			case "askedLogin": 3;
			default: -1;
		}
		if (hide >= 0) {
			var f = value.split(";");
			if (f.length > hide) {
				f[hide] = HIDDEN;
				value = f.join(";");
			}
		}
		return name + "=" + value;
	}

	public static function isDecimal(text:String):Bool {
		if (text.length == 0 || text.length > 9)
			return false;
		for (i in 0...text.length) {
			var c = text.charCodeAt(i);
			if (c < "0".code || c > "9".code)
				return false;
		}
		return true;
	}

	// Own mapping rather than String.toLowerCase, so that every Flash engine
	// and the test target agree on the letters that matter here.
	static function lowerCase(c:Int):String {
		if ((c >= "A".code && c <= "Z".code) || (c >= 0x410 && c <= 0x42F))
			c += 0x20;
		else if (c == 0x401)
			c = 0x451;
		return String.fromCharCode(c);
	}
}
