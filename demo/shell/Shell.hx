import flash.display.Stage;
import flash.events.KeyboardEvent;
import ui.ShellView;
import ui.StatusBar.StatusKind;
import ui.Workspace;

/** Ties the screen to the host: form actions become commands, replies become screen changes. */
class Shell {
	static inline var KEY_ENTER = 13;
	static inline var KEY_ESCAPE = 27;

	var stage:Stage;
	var link:HostLink;
	var session = new Session();
	var quiz = Quiz.demo();
	var media = DemoMedia.items();
	var lastResult:Null<TestResult>;
	var view:ShellView;

	public function new(stage:Stage, link:HostLink) {
		this.stage = stage;
		this.link = link;
		view = new ShellView({
			exit: exit,
			selectTab: selectTab,
			logIn: logIn,
			register: register,
			selectPage: selectPage,
			logOut: logOut,
			changePassword: changePassword,
			finishTest: finishTest,
			saveReport: saveReport,
			printReport: printReport,
			refreshResults: refreshResults,
			openMedia: openMedia,
			saveMedia: saveMedia,
			saveAllMedia: saveAllMedia,
			refreshFiles: refreshFiles,
			refreshUsers: refreshUsers,
			removeUser: removeUser
		}, quiz, media);
		stage.addChild(view);
		stage.addEventListener(KeyboardEvent.KEY_DOWN, onKey);
	}

	/** Connects to the host and asks for the remembered login. */
	public function start(parameters:Dynamic):Void {
		var connected = link.connect(onReply);
		view.status.show(connected ? Info : Error, connected ? Texts.START_HINT : Texts.NO_HOST);
		stage.focus = view.login.surname.field;
		link.acceptParameters(parameters);
		send(AskLogin, "");
	}

	function send(command:Command, argument:String):Void {
		view.status.showCommand(Protocol.displayCommand(command, argument));
		link.send(command, argument);
	}

	function onReply(name:String, value:String):Void {
		var reply = Protocol.parseReply(name, value);
		var shown = Protocol.displayText(name, value);
		switch (reply) {
			case Ignored(_, _):
				return;
			default:
				view.status.showReply(shown);
		}
		var pages = view.workspace;
		switch (session.apply(reply)) {
			case Welcome(first, surname, classLabel):
				view.login.password.text = "";
				view.registration.clear();
				lastResult = null;
				pages.test.reset();
				view.showWorkspace(first, surname, classLabel);
				view.status.show(Success, switch (reply) {
					case Registered(id): Texts.registered(id);
					default: Texts.LOGGED_IN;
				});
			case Refused(message):
				// A list that was asked for shows why it stays empty.
				switch (StringTools.trim(name)) {
					case "UsersData":
						pages.users.unavailable(message);
					case "UserResults":
						pages.results.unavailable(message);
					default:
				}
				view.status.show(Error, message);
			case Notice(message):
				view.status.show(Success, message);
			case PasswordChanged:
				pages.profile.clearPasswords();
				view.status.show(Success, Texts.PASSWORD_CHANGED);
			case Prefill(login):
				// Only into an untouched form: what the user typed wins.
				if (view.login.read().isEmpty()) {
					view.login.fill(login);
					view.status.show(Info, Texts.REMEMBERED_HINT);
					stage.focus = view.login.nextEmpty().field;
				}
			case ShowUsers(users):
				pages.users.show(users);
				view.status.show(Info, Texts.usersShown(users.length));
			case ShowResults(rows):
				pages.results.show(rows);
				view.status.show(Info, rows.length == 0 ? Texts.NO_RESULTS : Texts.resultsShown(rows.length));
			case ShowFiles(files):
				pages.files.show(files);
				view.status.show(Info, files.length == 0 ? Texts.NO_FILES : Texts.filesShown(files.length));
			case UserGone(id, message):
				pages.users.drop(id);
				view.status.show(Success, message);
			case SelfGone(message):
				// The host keeps a deleted user logged in; nobody should be.
				send(ClearUserData, "");
				view.status.showReply(shown);
				leaveWorkspace();
				view.login.remember.checked = false;
				view.status.show(Success, message);
			case ConfirmExit:
				view.confirm.ask(Texts.CONFIRM_TITLE, Texts.CONFIRM_TEXT, Texts.CONFIRM_YES, exit);
				stage.focus = null;
			case Nothing:
		}
	}

	function logIn():Void {
		var login = view.login.read();
		var problem = Protocol.loginProblem(login);
		if (problem != null) {
			view.status.show(Error, problem);
			stage.focus = view.login.nextEmpty().field;
			return;
		}
		session.loginSent(login);
		view.status.show(Info, Texts.CHECKING);
		send(ValidateUser, Protocol.loginArgument(login));
	}

	function register():Void {
		var registration = view.registration.read();
		var problem = Protocol.registrationProblem(registration);
		if (problem != null) {
			view.status.show(Error, problem);
			return;
		}
		session.registrationSent(registration);
		view.status.show(Info, Texts.REGISTERING);
		send(AddUser, Protocol.registrationArgument(registration));
	}

	function logOut():Void {
		send(ClearUserData, "");
		session.loggedOut();
		leaveWorkspace();
		view.status.show(Info, Texts.LOGGED_OUT);
	}

	function leaveWorkspace():Void {
		lastResult = null;
		view.login.password.text = "";
		view.showForm(0);
		stage.focus = view.login.nextEmpty().field;
	}

	function changePassword():Void {
		var p = view.workspace.profile;
		var problem = Protocol.passwordChangeProblem(session.current, p.currentPassword.text, p.newPassword.text, p.newPasswordAgain.text);
		if (problem != null) {
			view.status.show(Error, problem);
			return;
		}
		var check = session.passwordChangeSent(Protocol.cleanField(p.newPassword.text));
		view.status.show(Info, Texts.CHANGING_PASSWORD);
		// No reply comes for a new password: a login with it tells whether it took.
		send(SetPassword, Protocol.passwordArgument(session.userId, check.password));
		send(ValidateUser, Protocol.loginArgument(check));
	}

	function selectPage(index:Int):Void {
		view.workspace.showPage(index);
		switch (index) {
			case Workspace.RESULTS:
				refreshResults();
			case Workspace.FILES:
				refreshFiles();
			case Workspace.USERS:
				refreshUsers();
			default:
		}
	}

	function finishTest(answers:Array<Int>):Void {
		var result = quiz.grade(answers);
		if (result == null) {
			view.status.show(Error, Texts.ANSWER_ALL);
			return;
		}
		lastResult = result;
		view.workspace.test.showResult(result);
		view.status.show(Info, Texts.SENDING_RESULT);
		send(AddTestResult, Protocol.resultArgument(result, session.userId));
	}

	function report():Null<String> {
		var c = session.current;
		if (lastResult == null || c == null)
			return null;
		return Report.html(lastResult, c.surname + " " + c.name, session.privileged ? "" : "8" + c.classLetter, Date.now());
	}

	function saveReport():Void {
		var html = report();
		var argument = html == null ? null : Protocol.reportArgument(Report.fileName(quiz), html);
		if (argument == null)
			return;
		send(SaveTestToHtml, argument);
		view.status.show(Info, Texts.REPORT_SENT);
	}

	function printReport():Void {
		var html = report();
		var argument = html == null ? null : Protocol.printArgument(html);
		if (argument == null)
			return;
		send(PrintTestResult, argument);
		view.status.show(Info, Texts.PRINT_SENT);
	}

	function refreshResults():Void {
		view.workspace.results.loading();
		send(GetUserResults, Protocol.userIdArgument(session.userId));
	}

	function selectedMedia():Null<MediaItem> {
		var index = view.workspace.media.list.selected;
		if (index < 0) {
			view.status.show(Error, Texts.CHOOSE_FIRST);
			return null;
		}
		return media[index];
	}

	function openMedia():Void {
		var item = selectedMedia();
		if (item == null)
			return;
		var argument = Protocol.openArgument(item);
		if (argument == null) {
			view.status.show(Error, Texts.NOT_SENDABLE);
			return;
		}
		send(OpenFile, argument);
		view.status.show(Info, Texts.OPEN_SENT);
	}

	function saveMedia():Void {
		var item = selectedMedia();
		if (item != null)
			saveItems([item]);
	}

	function saveAllMedia():Void {
		saveItems(media);
	}

	function saveItems(items:Array<MediaItem>):Void {
		var argument = Protocol.saveArgument(items);
		if (argument == null) {
			view.status.show(Error, Texts.NOT_SENDABLE);
			return;
		}
		send(SaveFile, argument);
		view.status.show(Info, Texts.SAVE_SENT);
	}

	function refreshFiles():Void {
		view.workspace.files.loading();
		send(GetUsersFiles, "");
	}

	function refreshUsers():Void {
		view.workspace.users.loading();
		send(GetUsersData, "");
	}

	function removeUser():Void {
		var user = view.workspace.users.selectedUser();
		if (user == null) {
			view.status.show(Error, Texts.CHOOSE_FIRST);
			return;
		}
		if (!session.mayRemove(user)) {
			view.status.show(Error, Texts.REMOVAL_FORBIDDEN);
			return;
		}
		view.confirm.ask(Texts.DELETE_TITLE, Texts.deleteQuestion(user.surname, user.name), Texts.DELETE_YES, function() {
			session.removalSent(user);
			send(DeleteUser, Protocol.userIdArgument(user.id));
		});
	}

	function exit():Void {
		send(AppExit, session.exitArgument(view.login.remember.checked));
	}

	function selectTab(index:Int):Void {
		view.showForm(index);
		stage.focus = index == 0 ? view.login.nextEmpty().field : view.registration.firstName.field;
	}

	function onKey(e:KeyboardEvent):Void {
		if (view.confirm.visible) {
			if (e.keyCode == KEY_ESCAPE)
				view.confirm.close();
			return;
		}
		if (e.keyCode != KEY_ENTER)
			return;
		if (view.login.visible && view.login.parent.visible)
			logIn();
		else if (view.registration.visible && view.registration.parent.visible)
			register();
	}
}
