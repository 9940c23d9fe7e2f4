import Check.equal;
import Check.isTrue;

/**
	The demo shell's protocol rules, run on Haxe's interpreter: replies read,
	arguments built, the report composed, and the login state the shell
	mirrors. Exits non-zero on any failure.
**/
class ShellProtocolTest {
	static function main() {
		readsReplies();
		buildsArguments();
		buildsMediaArguments();
		buildsReportArguments();
		checksForms();
		gradesTheTest();
		composesTheReport();
		showsCommandsAndReplies();
		mirrorsTheHostsLoginState();
		checksPasswordChanges();
		deletesUsers();
		checksTheMediaList();
		if (Check.failures > 0) {
			Sys.println(Check.failures + " failure(s)");
			Sys.exit(1);
		}
		Sys.println("all passed");
	}

	static function readsReplies() {
		Check.group = "reply";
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
			["UsersData", "Иван,Петров,а,1;Анна,Сидорова,,2", "UsersList(1 Петров Иван а|2 Сидорова Анна )"],
			["UsersData", "Иван,Петров,а,10", "UsersList(10 Петров Иван а)"],
			// A comma inside a name: id and letter are read from the end.
			["UsersData", "Анна,Мария,Кузнецова,б,7", "UsersList(7 Мария,Кузнецова Анна б)"],
			["UsersData", "nil", "NoUsers"],
			["UsersData", "nety_basi", "NoDatabase(getUsersData)"],
			["UsersData", "Иван,Петров,а", "Unreadable"],
			["UsersData", "Иван,Петров,а,x", "Unreadable"],
			["UsersData", "Иван,Петров,а,1;;Анна,Сидорова,,2", "Unreadable"],
			["UserResults", "1/1/1/67/100/72/3/Верно 2 из 3", "Results(1.1.1 67 100 72 3 Верно 2 из 3)"],
			// The note comes last and may hold "/"; an empty note stays empty.
			["UserResults", "1/1/1/67/100/72/3/a/b;2/1/4/0/0/0/1/", "Results(1.1.1 67 100 72 3 a/b|2.1.4 0 0 0 1 )"],
			["UserResults", "1/1/1/-5/0/0/1/x", "Results(1.1.1 -5 0 0 1 x)"],
			["UserResults", "nil", "NoResults"],
			["UserResults", "nety_basi", "NoDatabase(getUserResults)"],
			["UserResults", "1/1/1/67/100/72/3", "Unreadable"],
			["UserResults", "1/1/x/67/100/72/3/n", "Unreadable"],
			["ResultAdded", "true", "ResultStored"],
			["ResultAdded", "false", "ResultRefused"],
			["ResultAdded", "nety_basi", "NoDatabase(addTestResult)"],
			["ResultAdded", "", "Unreadable"],
			["UserDeleted", "true", "UserRemoved"],
			["UserDeleted", "false", "RemovalRefused"],
			["UserDeleted", "nety_basi", "NoDatabase(deleteUser)"],
			["UserDeleted", "1", "Unreadable"],
			["UsersFiles", "", "Files()"],
			["UsersFiles", "video_Падение тел.rte;photo_Гроза.vcx", "Files(Видео:Падение тел.rte|Фотография:Гроза.vcx)"],
			// tmp.html and other names without a title prefix.
			["UsersFiles", ";_Тест 1.html;video", "Files(-:|-:Тест 1.html|Видео:)"],
			["UsersFiles", "Photo_x.vcx", "Files(-:x.vcx)"],
			["exit", "true", "ExitRequested"],
			["exit", "false", "Ignored"],
			["Validated", "false", "Ignored"],
			["registered", "5", "Ignored"],
			["usersFiles", "a", "Ignored"],
		];
		for (c in cases)
			equal(describe(Protocol.parseReply(c[0], c[1])), c[2], c[0] + "=" + c[1]);
	}

	static function buildsArguments() {
		Check.group = "argument";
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

		var quiz = Quiz.demo();
		var results:Array<Array<Dynamic>> = [
			// answers, user id, "addTestResult" argument
			[[1, 2, 0], 12, "1;1;1;100;12;Верно 3 из 3"],
			[[1, 2, 1], 5, "1;1;1;67;5;Верно 2 из 3"],
			[[0, 2, 1], 5, "1;1;1;33;5;Верно 1 из 3"],
			[[0, 0, 1], 1, "1;1;1;0;1;Верно 0 из 3"],
		];
		for (c in results) {
			var argument = Protocol.resultArgument(quiz.grade(c[0]), c[1]);
			equal(argument, c[2], "result " + c[2]);
			// Six fields, the last not empty: the host drops an empty last field.
			var fields = argument.split(";");
			equal(fields.length, 6, "result field count " + c[2]);
			isTrue(fields[5] != "", "result note present " + c[2]);
		}

		// Chapter, section and test number in that order.
		var other = new Quiz(2, 3, 4, "x", [new Question("q", ["a", "b"], 1)]);
		equal(Protocol.resultArgument(other.grade([1]), 9), "2;3;4;100;9;Верно 1 из 1", "result of another test");

		equal(Protocol.userIdArgument(7), "7", "user id");
		equal(Protocol.passwordArgument(5, " new;pw\"& "), "5;newpw", "new password cleaned");
	}

	static function buildsMediaArguments() {
		Check.group = "media argument";
		var pendulum = new MediaItem("pendulum.dfg", "animation", "Маятник", "Колебания маятника");
		var storm = new MediaItem("storm.vcx", "photo", "Гроза", "Гроза над рекой");
		var opens:Array<Array<Dynamic>> = [
			[pendulum, "pendulum.dfg animation Маятник"],
			// The host reads the object name up to the first blank.
			[new MediaItem("a.dfg", "animation", "Два слова", ""), null],
			[new MediaItem("my file.dfg", "animation", "x", ""), null],
			[new MediaItem("a.dfg", "Animation", "x", ""), null],
			[new MediaItem("a.dfg", "animation", "", ""), null],
			[new MediaItem("a.dfg", "animation", "x;y", ""), null],
		];
		for (c in opens)
			equal(Protocol.openArgument(c[0]), c[1], "open " + c[0].fileName + " " + c[0].type + " " + c[0].objectName);

		equal(Protocol.saveArgument([pendulum]), "1;pendulum.dfg;animation;Маятник", "save one");
		equal(Protocol.saveArgument([pendulum, storm]), "2;pendulum.dfg;animation;Маятник;storm.vcx;photo;Гроза", "save two");
		equal(Protocol.saveArgument([]), null, "save nothing");
		equal(Protocol.saveArgument([pendulum, new MediaItem("a.dfg", "animation", "", "")]), null, "save with an empty object name");

		// The host counts triples as the nearest whole number to (fields - 1) / 3.
		var all = DemoMedia.items();
		var fields = Protocol.saveArgument(all).split(";");
		equal(Math.round((fields.length - 1) / 3), all.length, "save all: triple count");
		for (f in fields)
			isTrue(f != "", "save all: no empty field");
	}

	static function buildsReportArguments() {
		Check.group = "report argument";
		var cases:Array<Array<Dynamic>> = [
			// file name, report, save argument
			["Отчёт_Тест 1.html", "<p>x</p>", "Отчёт_Тест 1.html|<p>x</p>"],
			["a/b.html", "<p>x</p>", null],
			["a\\b.html", "<p>x</p>", null],
			["..", "<p>x</p>", null],
			["", "<p>x</p>", null],
			["c:x.html", "<p>x</p>", null],
			["a|b.html", "<p>x</p>", null],
			["a\"b.html", "<p>x</p>", null],
			["a.html", "<p>x|y</p>", null],
			["a.html", "<p class=\"x\">y</p>", null],
		];
		for (c in cases)
			equal(Protocol.reportArgument(c[0], c[1]), c[2], "save " + c[0] + " " + c[1]);
		equal(Protocol.printArgument("<p>x</p>"), "<p>x</p>", "print");
		equal(Protocol.printArgument("<p>x|y</p>"), null, "print with a bar");
		equal(Protocol.printArgument("<p class=\"x\">y</p>"), null, "print with a quote");
	}

	static function checksForms() {
		Check.group = "form";
		var cases:Array<Array<Dynamic>> = [
			[Protocol.loginProblem(new Login("Петров", "Иван", "", "pw")), null],
			[Protocol.loginProblem(new Login("Петров", "", "а", "pw")), Texts.FILL_LOGIN],
			[Protocol.loginProblem(new Login("Петров", "Иван", "а", ";\"&")), Texts.FILL_LOGIN],
			[Protocol.registrationProblem(new Registration("Иван", "Петров", "а", "pw", "pw")), null],
			[Protocol.registrationProblem(new Registration("Иван", "Петров", "", "pw", "pw")), Texts.FILL_ALL],
			[Protocol.registrationProblem(new Registration("Иван", " ", "а", "pw", "pw")), Texts.FILL_ALL],
			[Protocol.registrationProblem(new Registration("Иван", "Петров", "а", "pw", "pW")), Texts.PASSWORDS_DIFFER],
			// Names become one folder level on the host.
			[Protocol.registrationProblem(new Registration("Иван", "Пет/ров", "а", "pw", "pw")), Texts.BAD_NAME],
			[Protocol.registrationProblem(new Registration("Ив\\ан", "Петров", "а", "pw", "pw")), Texts.BAD_NAME],
			[Protocol.registrationProblem(new Registration("..", "Петров", "а", "pw", "pw")), Texts.BAD_NAME],
			[Protocol.registrationProblem(new Registration("Иван", ".", "а", "pw", "pw")), Texts.BAD_NAME],
			[Protocol.registrationProblem(new Registration("Иван.", "Петров", "а", "pw", "pw")), null],
		];
		for (i in 0...cases.length)
			equal(cases[i][0], cases[i][1], "case " + i);

		var petrov = new Login("Петров", "Иван", "а", "old");
		var passwords:Array<Array<Dynamic>> = [
			// logged in as, current typed, new, new again, problem
			[null, "old", "new", "new", Texts.LOG_IN_FIRST],
			[petrov, "ol", "new", "new", Texts.WRONG_CURRENT_PASSWORD],
			[petrov, "old", "", "", Texts.FILL_NEW_PASSWORD],
			[petrov, "old", ";\"", ";\"", Texts.FILL_NEW_PASSWORD],
			[petrov, "old", "new", "New", Texts.PASSWORDS_DIFFER],
			[petrov, "old", "new", "new", null],
		];
		for (c in passwords)
			equal(Protocol.passwordChangeProblem(c[0], c[1], c[2], c[3]), c[4], "password change " + c.slice(1, 4).join("/"));
	}

	static function gradesTheTest() {
		Check.group = "test";
		var quiz = Quiz.demo();
		equal(quiz.questions.length, 3, "three questions");
		for (q in quiz.questions)
			isTrue(q.right >= 0 && q.right < q.choices.length, "right answer is a choice: " + q.text);
		var cases:Array<Array<Dynamic>> = [
			// answers, right, score; null: not gradable yet
			[[1, 2, 0], "3 100"],
			[[1, 2, 1], "2 67"],
			[[0, 2, 1], "1 33"],
			[[0, 0, 1], "0 0"],
			[[1, Quiz.UNANSWERED, 0], null],
			[[1, 2], null],
			[[1, 2, 0, 1], null],
			[[1, 2, 3], null],
			[null, null],
		];
		for (c in cases) {
			var result = quiz.grade(c[0]);
			equal(result == null ? null : result.right + " " + result.score(), c[1], "answers " + c[0]);
		}
		// The result keeps its own copy of the answers.
		var answers = [1, 2, 0];
		var result = quiz.grade(answers);
		answers[0] = 0;
		equal(result.answers[0], 1, "answers copied");
	}

	static function composesTheReport() {
		Check.group = "report";
		var quiz = Quiz.demo();
		var result = quiz.grade([1, 0, 0]);
		var when = new Date(2025, 2, 5, 14, 7, 0);
		var html = Report.html(result, "Петров <b>Иван</b> & Co", "8а", when);

		for (i in 0...html.length) {
			var c = html.charCodeAt(i);
			if (c != "\n".code && (c < 0x20 || c > 0x7E)) {
				Check.equal(c, -1, "non-ASCII character at " + i);
				break;
			}
		}
		equal(html.indexOf('"'), -1, "no double quote");
		equal(html.indexOf("|"), -1, "no bar");

		var doc:Xml = null;
		try {
			doc = haxe.xml.Parser.parse(html, true);
		} catch (e:Dynamic) {
			Check.equal(Std.string(e), "", "well-formed");
			return;
		}
		var root = doc.firstElement();
		equal(root.nodeName, "html", "root element");
		equal(root.get("lang"), "ru", "language");
		equal(textOf(first(first(root, "head"), "title")), "Отчёт о тесте: " + quiz.title, "title");

		var body = first(root, "body");
		var paragraphs = [for (p in body.elementsNamed("p")) textOf(p)];
		equal(paragraphs.join("\n"), [
			"Ученик: Петров <b>Иван</b> & Co, 8а класс",
			quiz.title + " (глава 1, раздел 1, тест 1)",
			"Дата: 05.03.2025 14:07",
			"Результат: верно 2 из 3, 67 баллов из 100.",
		].join("\n"), "paragraphs");

		var rows = [for (tr in first(body, "table").elementsNamed("tr")) [for (cell in tr.elements()) textOf(cell)].join(" | ")];
		var q = quiz.questions;
		equal(rows.join("\n"), [
			"№ | Вопрос | Ответ | Верный ответ | Итог",
			"1 | " + q[0].text + " | Ампер | Ампер | верно",
			"2 | " + q[1].text + " | Плавление | Парообразование | неверно",
			"3 | " + q[2].text + " | 3 Ом | 3 Ом | верно",
		].join("\n"), "table");

		var teacher = haxe.xml.Parser.parse(Report.html(result, "Сидорова Анна", "", when), true);
		equal(textOf(first(first(teacher.firstElement(), "body"), "p")), "Пользователь: Сидорова Анна", "privileged user");

		var escapes:Array<Array<String>> = [
			["a<b>&c", "a&lt;b&gt;&amp;c"],
			["Пё", "&#1055;&#1105;"],
			["x\"|'", "x&#34;&#124;&#39;"],
			["a\nb\tc" + String.fromCharCode(1), "a b c "],
			["😀", "&#128512;"],
		];
		for (c in escapes)
			equal(Report.escape(c[0]), c[1], "escape " + c[0]);

		// The report's name is a bare name the host lists as "_Тест 1.html".
		var name = Report.fileName(quiz);
		equal(name, "Отчёт_Тест 1.html", "file name");
		isTrue(Protocol.reportArgument(name, html) != null, "report can be sent");
	}

	static function showsCommandsAndReplies() {
		Check.group = "display";
		var replies:Array<Array<String>> = [
			["validated", "3;Пётр;Б;Сидоров;1.1.2001;true;Пётр;0A1B;8;б;d;false;0;0", "validated=3;Пётр;Б;Сидоров;1.1.2001;true;Пётр;***;8;б;d;false;0;0"],
			["askedLogin", "Петров;Иван;а;secret", "askedLogin=Петров;Иван;а;***"],
			["askedLogin ", " nil", "askedLogin= nil"],
			["registred", "7", "registred=7"],
			["UsersData", "Иван,Петров,а,1", "UsersData=Иван,Петров,а,1"],
		];
		for (c in replies)
			equal(Protocol.displayText(c[0], c[1]), c[2], c[0]);

		var commands:Array<{command:Command, argument:String, shown:String}> = [
			{command: ValidateUser, argument: "Петров;Иван;а;pw", shown: "validateUser Петров;Иван;а;***"},
			{command: ValidateUser, argument: "5", shown: "validateUser 5"},
			{command: AddUser, argument: "Иван;Петров;а;pw;1", shown: "addUser Иван;Петров;а;***;1"},
			{command: SetPassword, argument: "5;new", shown: "setPassword 5;***"},
			{command: AppExit, argument: "0", shown: "app_exit 0"},
			{command: AppExit, argument: "Петров;Иван;а;pw", shown: "app_exit Петров;Иван;а;***"},
			{command: SaveTestToHtml, argument: "r.html|<p>ab</p>", shown: "save_test_to_html r.html|(отчёт, 9 знаков)"},
			{command: PrintTestResult, argument: "<p>ab</p>", shown: "print_test_result (отчёт, 9 знаков)"},
			{command: GetUsersData, argument: "", shown: "getUsersData"},
			{command: OpenFile, argument: "a.dfg animation Опыт", shown: "open_file a.dfg animation Опыт"},
		];
		for (c in commands)
			equal(Protocol.displayCommand(c.command, c.argument), c.shown, c.shown);
	}

	static function mirrorsTheHostsLoginState() {
		Check.group = "session";
		var petrov = new Login("Петров", "Иван", "а", "pw1");
		var record = "5;Иван;Батькович;Петров;1.1.2001;true;Иван;AA;8;а;d;false;0;0";

		// A login made here is what "app_exit" remembers; unchecked, the host forgets.
		var s = new Session();
		s.loginSent(petrov);
		equal(describeOutcome(s.apply(Protocol.parseReply("validated", record))), "Welcome(Иван|Петров|8а)", "login accepted");
		equal(s.userId, 5, "user id after login");
		equal(s.exitArgument(true), "Петров;Иван;а;pw1", "exit remembers the login");
		equal(s.exitArgument(false), "0", "exit forgets");

		// Logging out leaves the login remembered before.
		s.loggedOut();
		equal(s.userId, 0, "nobody after logout");
		equal(s.exitArgument(true), "0", "nothing to remember after logout");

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
		isTrue(s.privileged, "privileged after the teacher's login");
		s.registrationSent(new Registration("Иван", "Петров", "а", "pw", "pw"));
		equal(describeOutcome(s.apply(Registered(2))), "Notice", "registration by user 1");
		equal(s.userId, 1, "user 1 stays logged in");
		equal(s.exitArgument(true), "Сидорова;Анна;;adm", "exit remembers user 1");

		// A refusal or a missing database changes nothing.
		s.registrationSent(new Registration("Иван", "Петров", "а", "pw", "pw"));
		equal(describeOutcome(s.apply(RegistrationRefused)), "Refused", "duplicate registration");
		equal(describeOutcome(s.apply(NoDatabase(AddUser))), "Refused", "no database");
		equal(s.userId, 1, "state after refusals");

		var lists:Array<Array<Dynamic>> = [
			// reply, what the screen shows
			["UsersData", "nil", "ShowUsers(0)"],
			["UsersData", "Иван,Петров,а,1;Анна,Сидорова,,2", "ShowUsers(2)"],
			["UserResults", "nil", "ShowResults(0)"],
			["UserResults", "1/1/1/67/100/72/3/n", "ShowResults(1)"],
			["UsersFiles", "", "ShowFiles(0)"],
			["ResultAdded", "true", "Notice"],
			["ResultAdded", "false", "Refused"],
			["ResultAdded", "nety_basi", "Refused"],
			["validated", "garbage", "Refused"],
			["exit", "true", "ConfirmExit"],
		];
		for (c in lists)
			equal(describeOutcome(s.apply(Protocol.parseReply(c[0], c[1]))), c[2], c[0] + "=" + c[1]);
		equal(s.userId, 1, "lists change no login");
	}

	static function checksPasswordChanges() {
		Check.group = "password";
		var record = "5;Иван;Батькович;Петров;1.1.2001;true;Иван;AA;8;а;d;false;0;0";
		function loggedIn():Session {
			var s = new Session();
			s.loginSent(new Login("Петров", "Иван", "а", "old"));
			s.apply(Protocol.parseReply("validated", record));
			return s;
		}

		// The check is a login with the new password: it must come back as the same user.
		var s = loggedIn();
		var check = s.passwordChangeSent("new");
		equal(Protocol.loginArgument(check), "Петров;Иван;а;new", "check logs in with the new password");
		equal(describeOutcome(s.apply(Protocol.parseReply("validated", record))), "PasswordChanged", "change confirmed");
		equal(s.userId, 5, "same user after the check");
		equal(s.exitArgument(true), "Петров;Иван;а;new", "the new password is remembered");
		// The check is used up: the next login is a login again.
		s.loginSent(new Login("Петров", "Иван", "а", "new"));
		equal(describeOutcome(s.apply(Protocol.parseReply("validated", record))), "Welcome(Иван|Петров|8а)", "next login");

		var refusals:Array<Array<String>> = [
			["validated", "false", Texts.PASSWORD_NOT_CHANGED],
			["validated", "nety_basi", Texts.NO_DATABASE_PASSWORD],
		];
		for (c in refusals) {
			s = loggedIn();
			s.passwordChangeSent("new");
			equal(describeOutcome(s.apply(Protocol.parseReply(c[0], c[1]))), "Refused(" + c[2] + ")", c[1]);
			equal(s.userId, 5, "still logged in after " + c[1]);
			equal(s.exitArgument(true), "Петров;Иван;а;old", "old password kept after " + c[1]);
		}
	}

	static function deletesUsers() {
		Check.group = "delete";
		var pupil = "5;Иван;Батькович;Петров;1.1.2001;true;Иван;AA;8;а;d;false;0;0";
		var teacher = "3;Анна;Ивановна;Сидорова;d;false;anna;77;;;d;false;0;1";
		var first = "1;Олег;Б;Орлов;d;true;Олег;77;8;в;d;false;0;0";
		var self = new UserEntry(5, "Иван", "Петров", "а");
		var other = new UserEntry(6, "Анна", "Кузнецова", "б");

		var permissions:Array<Array<Dynamic>> = [
			// logged in with, user to delete, allowed
			[null, other, false],
			[pupil, self, true],
			[pupil, other, false],
			[teacher, other, true],
			[first, other, true],
		];
		for (c in permissions) {
			var s = new Session();
			if (c[0] != null)
				s.apply(Protocol.parseReply("validated", c[0]));
			equal(s.mayRemove(c[1]), c[2], "may " + (c[0] == null ? "nobody" : c[0].split(";")[3]) + " delete " + c[1].surname);
		}

		// Deleting somebody else leaves the login alone.
		var s = new Session();
		s.loginSent(new Login("Петров", "Иван", "а", "pw"));
		s.apply(Protocol.parseReply("validated", pupil));
		s.removalSent(other);
		equal(describeOutcome(s.apply(Protocol.parseReply("UserDeleted", "true"))), "UserGone(6 " + Texts.userRemoved("Кузнецова", "Анна") + ")",
			"other deleted");
		equal(s.userId, 5, "still logged in");

		// Deleting oneself logs out and forgets the remembered login of that user.
		s = new Session();
		s.apply(Protocol.parseReply("askedLogin", "Петров;Иван;а;pw"));
		s.loginSent(new Login("Петров", "Иван", "а", "pw"));
		s.apply(Protocol.parseReply("validated", pupil));
		s.removalSent(self);
		equal(describeOutcome(s.apply(Protocol.parseReply("UserDeleted", "true"))), "SelfGone", "self deleted");
		equal(s.userId, 0, "logged out");
		equal(s.exitArgument(true), "0", "deleted login not remembered");

		// A refusal or a missing database keeps everybody.
		for (value in ["false", "nety_basi"]) {
			s = new Session();
			s.apply(Protocol.parseReply("validated", pupil));
			s.removalSent(self);
			equal(describeOutcome(s.apply(Protocol.parseReply("UserDeleted", value))), "Refused", "delete " + value);
			equal(s.userId, 5, "still logged in after " + value);
		}
	}

	static function checksTheMediaList() {
		Check.group = "media list";
		var keys = new Map<String, Bool>();
		for (item in DemoMedia.items()) {
			isTrue(item.isSendable(), "sendable: " + item.fileName);
			// The host finds an open viewer by object name and type title.
			var key = item.objectName + item.typeTitle();
			isTrue(!keys.exists(key), "one viewer per object: " + key);
			keys.set(key, true);
			var words = Protocol.openArgument(item).split(" ");
			equal(words.length, 3, "three words: " + item.fileName);
			isTrue(item.caption != "", "shown with a caption: " + item.fileName);
		}
		isTrue(DemoMedia.items().length > 0, "media offered");
		equal(MediaTypes.titleOf("photo"), "Фотография", "title of a type");
		equal(MediaTypes.titleOf("Photo"), null, "types are case-sensitive");
	}

	static function first(parent:Xml, name:String):Xml {
		var found = parent.elementsNamed(name);
		if (!found.hasNext())
			throw "no <" + name + "> in <" + parent.nodeName + ">";
		return found.next();
	}

	static function textOf(node:Xml):String {
		var out = new StringBuf();
		for (child in node) {
			if (child.nodeType == Element)
				out.add(textOf(child));
			else if (child.nodeType == PCData)
				out.add(child.nodeValue);
		}
		return out.toString();
	}

	public static function describe(r:Reply):String {
		return switch (r) {
			case Validated(u): "Validated(" + [Std.string(u.id), u.name, u.surname, u.classNumber + u.classLetter,
					u.privileged ? "privileged" : "pupil"].join("|") + ")";
			case RememberedLogin(l): "RememberedLogin(" + [l.surname, l.name, l.classLetter, l.password].join("|") + ")";
			case Registered(id): "Registered(" + id + ")";
			case NoDatabase(command): "NoDatabase(" + command + ")";
			case UsersList(users): "UsersList(" + [for (u in users) u.id + " " + u.surname + " " + u.name + " " + u.classLetter].join("|") + ")";
			case Results(rows): "Results(" + [for (r in rows) r.chapter + "." + r.section + "." + r.test + " "
					+ [r.last, r.best, r.average, r.attempts].join(" ") + " " + r.note].join("|") + ")";
			case Files(files): "Files(" + [for (f in files) (f.typeTitle == null ? "-" : f.typeTitle) + ":" + f.name].join("|") + ")";
			case Unreadable(_, _): "Unreadable";
			case Ignored(_, _): "Ignored";
			case other: Std.string(other);
		}
	}

	static function describeOutcome(o:Outcome):String {
		return switch (o) {
			case Welcome(n, s, c): "Welcome(" + [n, s, c].join("|") + ")";
			case Prefill(l): "Prefill(" + [l.surname, l.name, l.classLetter, l.password].join("|") + ")";
			case Refused(m): m == Texts.PASSWORD_NOT_CHANGED || m == Texts.NO_DATABASE_PASSWORD ? "Refused(" + m + ")" : "Refused";
			case Notice(_): "Notice";
			case ShowUsers(u): "ShowUsers(" + u.length + ")";
			case ShowResults(r): "ShowResults(" + r.length + ")";
			case ShowFiles(f): "ShowFiles(" + f.length + ")";
			case UserGone(id, m): "UserGone(" + id + " " + m + ")";
			case SelfGone(_): "SelfGone";
			case other: Std.string(other);
		}
	}
}
