/**
	What the shell knows about the host's login state, and what each reply
	means for the screen. Mirrors the host's rules so that the screen never
	claims a login the host does not have.
**/
class Session {
	/** Id of the user the host has logged in, 0 for nobody. */
	public var userId(default, null):Int = 0;

	/** Plain login of the logged-in user, when this session made it. */
	public var current(default, null):Null<Login>;

	/** The login the host remembered from the last exit. */
	public var remembered(default, null):Null<Login>;

	var pendingLogin:Null<Login>;
	var pendingRegistration:Null<Registration>;

	public function new() {}

	public function loginSent(login:Login):Void {
		pendingLogin = login;
	}

	public function registrationSent(registration:Registration):Void {
		pendingRegistration = registration;
	}

	/** Applies one reply and says what the screen should do about it. */
	public function apply(reply:Reply):Outcome {
		switch (reply) {
			case Validated(user):
				userId = user.id;
				current = pendingLogin;
				pendingLogin = null;
				return Welcome(user.name, user.surname, user.privileged ? "" : user.classNumber + user.classLetter);
			case ValidationRefused:
				pendingLogin = null;
				return Refused(Texts.WRONG_LOGIN);
			case Registered(id):
				var r = pendingRegistration;
				pendingRegistration = null;
				if (r == null)
					return Notice(Texts.registeredElsewhere(id));
				// The host keeps user 1 logged in while it registers pupils;
				// anybody else is replaced by the new pupil.
				if (userId == 1)
					return Notice(Texts.registeredOther(r.surname, r.name, id));
				userId = id;
				current = r.toLogin();
				return Welcome(r.name, r.surname, "8" + r.classLetter);
			case RegistrationRefused:
				pendingRegistration = null;
				return Refused(Texts.REGISTRATION_REFUSED);
			case NoDatabase(_):
				pendingLogin = null;
				pendingRegistration = null;
				return Refused(Texts.NO_DATABASE);
			case RememberedLogin(login):
				if (login.isEmpty())
					return Nothing;
				remembered = login;
				return Prefill(login);
			case NoRememberedLogin:
				remembered = null;
				return Nothing;
			case ExitRequested:
				return ConfirmExit;
			case Unreadable(_, _):
				return Refused(Texts.UNREADABLE_REPLY);
			case Ignored(_, _):
				return Nothing;
		}
	}

	/**
		The "app_exit" argument. With remember set: the login made in this
		session, else the one remembered before (so leaving without logging
		in keeps it). Without: "0", and the host forgets.
	**/
	public function exitArgument(remember:Bool):String {
		if (!remember)
			return "0";
		return Protocol.exitArgument(current != null ? current : remembered);
	}
}
