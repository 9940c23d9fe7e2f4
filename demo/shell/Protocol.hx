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

	/**
		"addTestResult" argument: chapter;section;test number;score;user
		id;note. The host wants exactly six fields and drops an empty last
		one: the note is never empty.
	**/
	public static function resultArgument(result:TestResult, userId:Int):String {
		var q = result.quiz;
		return [Std.string(q.chapter), Std.string(q.section), Std.string(q.number), Std.string(result.score()), Std.string(userId),
			cleanField(result.note())].join(";");
	}

	/** "getUserResults" and "deleteUser" argument: the user id. */
	public static function userIdArgument(id:Int):String {
		return Std.string(id);
	}

	/** "setPassword" argument: user id;new password. */
	public static function passwordArgument(userId:Int, password:String):String {
		return userId + ";" + cleanField(password);
	}

	/**
		"open_file" argument: file name, media type and object name joined by
		single blanks. Null when the entry cannot travel that way.
	**/
	public static function openArgument(item:MediaItem):Null<String> {
		return item.isSendable() ? [item.fileName, item.type, item.objectName].join(" ") : null;
	}

	/**
		"save_file" argument: a first field the host does not read (here the
		number of objects), then file name;media type;object name for each.
		Null when there is nothing to send or an entry cannot travel.
	**/
	public static function saveArgument(items:Array<MediaItem>):Null<String> {
		if (items == null || items.length == 0)
			return null;
		var fields = [Std.string(items.length)];
		for (item in items) {
			if (!item.isSendable())
				return null;
			fields.push(item.fileName);
			fields.push(item.type);
			fields.push(item.objectName);
		}
		return fields.join(";");
	}

	/**
		"save_test_to_html" argument: file name|report. Null when the host
		would cut or move it: a "|" or '"' anywhere, or a file name that is
		no bare name.
	**/
	public static function reportArgument(fileName:String, report:String):Null<String> {
		if (fileName == "" || fileName == "." || fileName == "..")
			return null;
		for (c in ["|", '"', "/", "\\", ":"])
			if (fileName.indexOf(c) >= 0)
				return null;
		return printArgument(report) == null ? null : fileName + "|" + report;
	}

	/** "print_test_result" argument: the report itself; null when it holds a '"' or "|". */
	public static function printArgument(report:String):Null<String> {
		return report.indexOf('"') >= 0 || report.indexOf("|") >= 0 ? null : report;
	}

	/** Why the login cannot be sent yet, or null when it can. */
	public static function loginProblem(login:Login):Null<String> {
		return login.isComplete() ? null : Texts.FILL_LOGIN;
	}

	/** Why the registration cannot be sent yet, or null when it can. */
	public static function registrationProblem(r:Registration):Null<String> {
		if (r.name == "" || r.surname == "" || r.classLetter == "" || r.password == "")
			return Texts.FILL_ALL;
		// The host makes "8<letter>/<surname> <first name>" a folder: a name
		// must stay one level of it.
		for (part in [r.name, r.surname])
			if (part == "." || part == ".." || part.indexOf("/") >= 0 || part.indexOf("\\") >= 0)
				return Texts.BAD_NAME;
		if (r.password != r.passwordAgain)
			return Texts.PASSWORDS_DIFFER;
		return null;
	}

	/**
		Why a password change cannot be sent, or null when it can. The
		current password is checked here, against the login of this session:
		the host takes a new password for any id without asking.
	**/
	public static function passwordChangeProblem(current:Null<Login>, typedCurrent:String, password:String,
			again:String):Null<String> {
		if (current == null)
			return Texts.LOG_IN_FIRST;
		if (cleanField(typedCurrent) != current.password)
			return Texts.WRONG_CURRENT_PASSWORD;
		if (cleanField(password) == "")
			return Texts.FILL_NEW_PASSWORD;
		if (cleanField(password) != cleanField(again))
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
			case "UsersData":
				if (value == "nil")
					return NoUsers;
				if (value == "nety_basi")
					return NoDatabase(GetUsersData);
				var users = [];
				for (row in value.split(";")) {
					var user = UserEntry.parse(row);
					if (user == null)
						return Unreadable(name, value);
					users.push(user);
				}
				return UsersList(users);
			case "UserResults":
				if (value == "nil")
					return NoResults;
				if (value == "nety_basi")
					return NoDatabase(GetUserResults);
				var rows = [];
				for (text in value.split(";")) {
					var row = ResultRow.parse(text);
					if (row == null)
						return Unreadable(name, value);
					rows.push(row);
				}
				return Results(rows);
			case "ResultAdded":
				return switch (value) {
					case "true": ResultStored;
					case "false": ResultRefused;
					case "nety_basi": NoDatabase(AddTestResult);
					default: Unreadable(name, value);
				}
			case "UserDeleted":
				return switch (value) {
					case "true": UserRemoved;
					case "false": RemovalRefused;
					case "nety_basi": NoDatabase(DeleteUser);
					default: Unreadable(name, value);
				}
			case "UsersFiles":
				// Labels are file names: only the name's blanks are trimmed.
				return Files(FileEntry.parseList(rawValue == null ? "" : rawValue));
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

	/**
		A command as it may be shown on screen: passwords hidden, a report
		only named by its size.
	**/
	public static function displayCommand(command:Command, argument:String):String {
		var hide = switch (command) {
			case ValidateUser, AddUser, AppExit: 3;
			case SetPassword: 1;
			default: -1;
		}
		var shown = argument;
		if (hide >= 0) {
			var f = argument.split(";");
			if (f.length > hide) {
				f[hide] = HIDDEN;
				shown = f.join(";");
			}
		}
		switch (command) {
			case SaveTestToHtml:
				var bar = argument.indexOf("|");
				shown = (bar < 0 ? "" : argument.substr(0, bar + 1)) + Texts.reportOfSize(argument.length - bar - 1);
			case PrintTestResult:
				shown = Texts.reportOfSize(argument.length);
			default:
		}
		return shown == "" ? (command : String) : command + " " + shown;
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
