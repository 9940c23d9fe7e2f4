/**
	What the shell knows about the host's login state, and what each reply
	means for the screen. Mirrors the host's rules so that the screen never
	claims a login the host does not have.

	Replies carry no reference to the command they answer, only a name; the
	host answers one command at a time in the order sent. So the session
	remembers what it is waiting for where a reply's meaning depends on it (a
	"validated" reply after a password change is its check, not a login).
**/
class Session {
	/** Id of the user the host has logged in, 0 for nobody. */
	public var userId(default, null):Int = 0;

	/** Whether the logged-in user is privileged (a teacher, without class). */
	public var privileged(default, null):Bool = false;

	/** Plain login of the logged-in user, when this session made it. */
	public var current(default, null):Null<Login>;

	/** The login the host remembered from the last exit. */
	public var remembered(default, null):Null<Login>;

	var pendingLogin:Null<Login>;
	var pendingRegistration:Null<Registration>;
	var pendingPasswordCheck:Null<Login>;
	var pendingRemoval:Null<UserEntry>;

	public function new() {}

	public function isLoggedIn():Bool {
		return userId != 0;
	}

	public function loginSent(login:Login):Void {
		pendingLogin = login;
	}

	public function registrationSent(registration:Registration):Void {
		pendingRegistration = registration;
	}

	/**
		"setPassword" has no reply; the shell checks the change by logging in
		with the new password right after it (see Shell). This is that login.
	**/
	public function passwordChangeSent(password:String):Login {
		var c = current;
		pendingPasswordCheck = new Login(c.surname, c.name, c.classLetter, password);
		return pendingPasswordCheck;
	}

	public function removalSent(user:UserEntry):Void {
		pendingRemoval = user;
	}

	/**
		Whether this user may delete the given one: anybody may delete
		himself; a privileged user, or user 1 (whom the host keeps logged in
		while he registers pupils), anybody.
	**/
	public function mayRemove(user:UserEntry):Bool {
		return isLoggedIn() && (user.id == userId || privileged || userId == 1);
	}

	/** "clearUserData" sent: nobody is logged in any more. */
	public function loggedOut():Void {
		userId = 0;
		privileged = false;
		current = null;
		pendingLogin = null;
		pendingRegistration = null;
		pendingPasswordCheck = null;
		pendingRemoval = null;
	}

	/** Applies one reply and says what the screen should do about it. */
	public function apply(reply:Reply):Outcome {
		switch (reply) {
			case Validated(user):
				var check = pendingPasswordCheck;
				pendingPasswordCheck = null;
				var wasUser = userId;
				userId = user.id;
				privileged = user.privileged;
				if (check != null) {
					current = check;
					if (user.id == wasUser)
						return PasswordChanged;
				} else {
					current = pendingLogin;
					pendingLogin = null;
				}
				return Welcome(user.name, user.surname, user.privileged ? "" : user.classNumber + user.classLetter);
			case ValidationRefused:
				// The host keeps its login state when it refuses a login.
				if (pendingPasswordCheck != null) {
					pendingPasswordCheck = null;
					return Refused(Texts.PASSWORD_NOT_CHANGED);
				}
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
				privileged = false;
				current = r.toLogin();
				return Welcome(r.name, r.surname, "8" + r.classLetter);
			case RegistrationRefused:
				pendingRegistration = null;
				return Refused(Texts.REGISTRATION_REFUSED);
			case NoDatabase(command):
				switch (command) {
					case ValidateUser:
						pendingLogin = null;
						if (pendingPasswordCheck != null) {
							pendingPasswordCheck = null;
							return Refused(Texts.NO_DATABASE_PASSWORD);
						}
					case AddUser:
						pendingRegistration = null;
					case DeleteUser:
						pendingRemoval = null;
					default:
				}
				return Refused(Texts.noDatabase(command));
			case RememberedLogin(login):
				if (login.isEmpty())
					return Nothing;
				remembered = login;
				return Prefill(login);
			case NoRememberedLogin:
				remembered = null;
				return Nothing;
			case UsersList(users):
				return ShowUsers(users);
			case NoUsers:
				return ShowUsers([]);
			case Results(rows):
				return ShowResults(rows);
			case NoResults:
				return ShowResults([]);
			case ResultStored:
				return Notice(Texts.RESULT_STORED);
			case ResultRefused:
				return Refused(Texts.RESULT_REFUSED);
			case UserRemoved:
				var gone = pendingRemoval;
				pendingRemoval = null;
				if (gone == null)
					return Notice(Texts.USER_REMOVED);
				// A deleted login must not be offered or remembered again.
				if (remembered != null && gone.matches(remembered))
					remembered = null;
				if (gone.id == userId) {
					loggedOut();
					return SelfGone(Texts.SELF_REMOVED);
				}
				return UserGone(gone.id, Texts.userRemoved(gone.surname, gone.name));
			case RemovalRefused:
				pendingRemoval = null;
				return Refused(Texts.REMOVAL_REFUSED);
			case Files(files):
				return ShowFiles(files);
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
