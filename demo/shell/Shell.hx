import flash.display.Stage;
import flash.events.KeyboardEvent;
import ui.ShellView;
import ui.StatusBar.StatusKind;

/** Ties the screen to the host: form actions become commands, replies become screen changes. */
class Shell {
	static inline var KEY_ENTER = 13;
	static inline var KEY_ESCAPE = 27;

	var stage:Stage;
	var link:HostLink;
	var session = new Session();
	var view:ShellView;

	public function new(stage:Stage, link:HostLink) {
		this.stage = stage;
		this.link = link;
		view = new ShellView({
			exit: exit,
			selectTab: selectTab,
			logIn: logIn,
			register: register,
			otherUser: otherUser,
			confirmExit: exit,
			cancelExit: cancelExit
		});
		stage.addChild(view);
		stage.addEventListener(KeyboardEvent.KEY_DOWN, onKey);
	}

	/** Connects to the host and asks for the remembered login. */
	public function start(parameters:Dynamic):Void {
		var connected = link.connect(onReply);
		view.status.show(connected ? Info : Error, connected ? Texts.START_HINT : Texts.NO_HOST);
		stage.focus = view.login.surname.field;
		link.acceptParameters(parameters);
		link.send(AskLogin, "");
	}

	function onReply(name:String, value:String):Void {
		var reply = Protocol.parseReply(name, value);
		switch (reply) {
			case Ignored(_, _):
				return;
			default:
				view.status.showReply(Protocol.displayText(name, value));
		}
		switch (session.apply(reply)) {
			case Welcome(first, surname, classLabel):
				view.showWelcome(first, surname, classLabel);
				view.status.show(Success, switch (reply) {
					case Registered(id): Texts.registered(id);
					default: Texts.LOGGED_IN;
				});
			case Refused(message):
				view.status.show(Error, message);
			case Notice(message):
				view.registration.clear();
				view.status.show(Success, message);
			case Prefill(login):
				// Only into an untouched form: what the user typed wins.
				if (view.login.read().isEmpty()) {
					view.login.fill(login);
					view.status.show(Info, Texts.REMEMBERED_HINT);
					stage.focus = view.login.nextEmpty().field;
				}
			case ConfirmExit:
				view.confirm.visible = true;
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
		link.send(ValidateUser, Protocol.loginArgument(login));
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
		link.send(AddUser, Protocol.registrationArgument(registration));
	}

	function exit():Void {
		link.send(AppExit, session.exitArgument(view.login.remember.checked));
	}

	function cancelExit():Void {
		view.confirm.visible = false;
	}

	function selectTab(index:Int):Void {
		view.showForm(index);
		stage.focus = index == 0 ? view.login.nextEmpty().field : view.registration.firstName.field;
	}

	function otherUser():Void {
		view.login.password.text = "";
		view.showForm(0);
		view.status.show(Info, Texts.START_HINT);
		stage.focus = view.login.surname.field;
	}

	function onKey(e:KeyboardEvent):Void {
		if (view.confirm.visible) {
			if (e.keyCode == KEY_ESCAPE)
				cancelExit();
			return;
		}
		if (e.keyCode != KEY_ENTER)
			return;
		if (view.login.visible)
			logIn();
		else if (view.registration.visible)
			register();
	}
}
