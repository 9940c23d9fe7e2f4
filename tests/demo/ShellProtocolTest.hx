/**
	The demo shell's protocol rules, run on Haxe's interpreter: replies read,
	arguments built, and the login state the shell mirrors. Exits non-zero on
	any failure.
**/
class ShellProtocolTest {
	static var failures = 0;
	static var group = "";

	static function main() {
		readsReplies();
		buildsArguments();
		checksForms();
		hidesPasswordsInShownReplies();
		mirrorsTheHostsLoginState();
		if (failures > 0) {
			Sys.println(failures + " failure(s)");
			Sys.exit(1);
		}
		Sys.println("all passed");
	}

	static function readsReplies() {
		group = "reply";
		var pupil = "3;Пётр;Батькович;Сидоров;1.1.2001;true;Пётр;0A1B;8;б;12.12.2025;false;0;0";
		var teacher = "1;Анна;Ивановна;Сидорова;1.1.1980;false;anna;77;;;12.12.2025;false;0;1";
		var cases:Array<Array<String>> = [
			// host's name, host's value, what the shell reads
			["askedLogin ", " nil", "NoRememberedLogin"],
			["askedLogin", "nil", "NoRememberedLogin"],
			["askedLogin", "Петров;Иван;а;secret", "RememberedLogin(Петров|Иван|а|secret)"],
			["askedLogin", ";;;", "RememberedLogin(|||)"],
			["askedLogin", "Петров;Иван;а;", "RememberedLogin(Петров|Иван|а|)"],
			["askedLogin", "Петров;Иван", "Unreadable"],
			["validated", "false", "ValidationRefused"],
			["validated", "nety_basi", "NoDatabase(validateUser)"],
			["validated", pupil, "Validated(3|Пётр|Сидоров|8б|pupil)"],
			["validated", teacher, "Validated(1|Анна|Сидорова||privileged)"],
			["validated", "3;Пётр;Сидоров", "Unreadable"],
			["validated", pupil + ";", "Unreadable"],
			["registred", "12", "Registered(12)"],
			["registred", "false", "RegistrationRefused"],
			["registred", "nety_basi", "NoDatabase(addUser)"],
			["registred", "1x", "Unreadable"],
			["registred", "", "Unreadable"],
			["exit", "true", "ExitRequested"],
			["exit", "false", "Ignored"],
			["Validated", "false", "Ignored"],
			["registered", "5", "Ignored"],
		];
		for (c in cases)
			equal(describe(Protocol.parseReply(c[0], c[1])), c[2], c[0] + "=" + c[1]);
	}

	static function buildsArguments() {
		group = "argument";
		var login = new Login(" Петров ", "Иван", "А", "p;a\"s&s");
		equal(Protocol.loginArgument(login), "Петров;Иван;а;pass", "login: fields cleaned, letter lower case");
		equal(Protocol.loginArgument(new Login("Петров", "Иван", "", "pw")), "Петров;Иван;;pw", "login without a class letter");
		equal(Protocol.loginArgument(new Login("Пет\nров", "Иван", "Ёё", "pw")), "Петров;Иван;ё;pw", "control characters dropped, one letter kept");

		// First name before surname, five fields; the host builds the stored record.
		var r = new Registration("Иван", "Петров", "а", "secret", "secret");
		equal(Protocol.registrationArgument(r), "Иван;Петров;а;secret;0", "registration");
		equal(Protocol.registrationArgument(new Registration("Иван", "Петров", "Б", "pw", "pw", true)), "Иван;Петров;б;pw;1",
			"registration with a shortcut");

		var exits:Array<Array<Dynamic>> = [
			[null, "0"],
			[new Login("", "", "", ""), "0"],
			[new Login("Петров", "Иван", "а", ""), "0"],
			[new Login("Петров", "Иван", "", "pw"), "Петров;Иван;;pw"],
			[new Login("Петров", "Иван", "а", "pw"), "Петров;Иван;а;pw"],
		];
		for (c in exits)
			equal(Protocol.exitArgument(c[0]), c[1], "exit argument " + c[1]);
	}

	static function checksForms() {
		group = "form";
		var cases:Array<Array<Dynamic>> = [
			[Protocol.loginProblem(new Login("Петров", "Иван", "", "pw")), null],
			[Protocol.loginProblem(new Login("Петров", "", "а", "pw")), Texts.FILL_LOGIN],
			[Protocol.loginProblem(new Login("Петров", "Иван", "а", ";\"&")), Texts.FILL_LOGIN],
			[Protocol.registrationProblem(new Registration("Иван", "Петров", "а", "pw", "pw")), null],
			[Protocol.registrationProblem(new Registration("Иван", "Петров", "", "pw", "pw")), Texts.FILL_ALL],
			[Protocol.registrationProblem(new Registration("Иван", " ", "а", "pw", "pw")), Texts.FILL_ALL],
			[Protocol.registrationProblem(new Registration("Иван", "Петров", "а", "pw", "pW")), Texts.PASSWORDS_DIFFER],
		];
		for (i in 0...cases.length)
			equal(cases[i][0], cases[i][1], "case " + i);
	}

	static function hidesPasswordsInShownReplies() {
		group = "display";
		var cases:Array<Array<String>> = [
			["validated", "3;Пётр;Б;Сидоров;1.1.2001;true;Пётр;0A1B;8;б;d;false;0;0", "validated=3;Пётр;Б;Сидоров;1.1.2001;true;Пётр;***;8;б;d;false;0;0"],
			["askedLogin", "Петров;Иван;а;secret", "askedLogin=Петров;Иван;а;***"],
			["askedLogin ", " nil", "askedLogin= nil"],
			["registred", "7", "registred=7"],
		];
		for (c in cases)
			equal(Protocol.displayText(c[0], c[1]), c[2], c[0]);
	}

	static function mirrorsTheHostsLoginState() {
		group = "session";
		var petrov = new Login("Петров", "Иван", "а", "pw1");
		var record = "5;Иван;Батькович;Петров;1.1.2001;true;Иван;AA;8;а;d;false;0;0";

		// A login made here is what "app_exit" remembers; unchecked, the host forgets.
		var s = new Session();
		s.loginSent(petrov);
		equal(describeOutcome(s.apply(Protocol.parseReply("validated", record))), "Welcome(Иван|Петров|8а)", "login accepted");
		equal(s.userId, 5, "user id after login");
		equal(s.exitArgument(true), "Петров;Иван;а;pw1", "exit remembers the login");
		equal(s.exitArgument(false), "0", "exit forgets");

		// Leaving without logging in keeps the login remembered before.
		s = new Session();
		equal(describeOutcome(s.apply(Protocol.parseReply("askedLogin", "Петров;Иван;а;pw1"))), "Prefill(Петров|Иван|а|pw1)", "prefill");
		s.loginSent(new Login("Петров", "Иван", "а", "wrong"));
		equal(describeOutcome(s.apply(ValidationRefused)), "Refused", "wrong password");
		equal(s.userId, 0, "nobody logged in after a refusal");
		equal(s.exitArgument(true), "Петров;Иван;а;pw1", "remembered login kept");
		equal(describeOutcome(s.apply(Protocol.parseReply("askedLogin", ";;;"))), "Nothing", "empty remembered login fills nothing");

		// A registration logs the new pupil in...
		s = new Session();
		s.registrationSent(new Registration("Анна", "Кузнецова", "в", "qw", "qw"));
		equal(describeOutcome(s.apply(Registered(7))), "Welcome(Анна|Кузнецова|8в)", "registration logs in");
		equal(s.userId, 7, "new pupil logged in");
		equal(s.exitArgument(true), "Кузнецова;Анна;в;qw", "exit remembers the new pupil");

		// ...except while user 1 is logged in: the host keeps user 1.
		s = new Session();
		var admin = new Login("Сидорова", "Анна", "", "adm");
		s.loginSent(admin);
		s.apply(Protocol.parseReply("validated", "1;Анна;Ивановна;Сидорова;d;false;anna;77;;;d;false;0;1"));
		s.registrationSent(new Registration("Иван", "Петров", "а", "pw", "pw"));
		equal(describeOutcome(s.apply(Registered(2))), "Notice", "registration by user 1");
		equal(s.userId, 1, "user 1 stays logged in");
		equal(s.exitArgument(true), "Сидорова;Анна;;adm", "exit remembers user 1");

		// A refusal or a missing database changes nothing.
		s.registrationSent(new Registration("Иван", "Петров", "а", "pw", "pw"));
		equal(describeOutcome(s.apply(RegistrationRefused)), "Refused", "duplicate registration");
		equal(describeOutcome(s.apply(NoDatabase(AddUser))), "Refused", "no database");
		equal(s.userId, 1, "state after refusals");

		equal(describeOutcome(s.apply(ExitRequested)), "ConfirmExit", "window closed");
		equal(describeOutcome(s.apply(Protocol.parseReply("validated", "garbage"))), "Refused", "unreadable reply");
	}

	static function describe(r:Reply):String {
		return switch (r) {
			case Validated(u): "Validated(" + [Std.string(u.id), u.name, u.surname, u.classNumber + u.classLetter,
					u.privileged ? "privileged" : "pupil"].join("|") + ")";
			case RememberedLogin(l): "RememberedLogin(" + [l.surname, l.name, l.classLetter, l.password].join("|") + ")";
			case Registered(id): "Registered(" + id + ")";
			case NoDatabase(command): "NoDatabase(" + command + ")";
			case Unreadable(_, _): "Unreadable";
			case Ignored(_, _): "Ignored";
			case other: Std.string(other);
		}
	}

	static function describeOutcome(o:Outcome):String {
		return switch (o) {
			case Welcome(n, s, c): "Welcome(" + [n, s, c].join("|") + ")";
			case Prefill(l): "Prefill(" + [l.surname, l.name, l.classLetter, l.password].join("|") + ")";
			case Refused(_): "Refused";
			case Notice(_): "Notice";
			case other: Std.string(other);
		}
	}

	static function equal<T>(actual:T, expected:T, what:String) {
		if (actual != expected) {
			failures++;
			Sys.println('FAIL [$group] $what: got "$actual", expected "$expected"');
		}
	}
}
