/** A reply of the host, as the shell understands it. */
enum Reply {
	/** "validated=<user record>": the login was accepted. */
	Validated(user:UserRecord);
	/** "validated=false": wrong surname, name, class letter or password. */
	ValidationRefused;
	/** "registred=<id>": the pupil was registered under this id. */
	Registered(id:Int);
	/** "registred=false": already registered, or the host failed. */
	RegistrationRefused;
	/** "<reply>=nety_basi": the host runs without its user database. */
	NoDatabase(command:Command);
	/** "askedLogin=s;n;c;p": the login remembered at the last exit. */
	RememberedLogin(login:Login);
	/** "askedLogin = nil": nothing remembered. */
	NoRememberedLogin;
	/** "exit=true": the user closed the window. */
	ExitRequested;
	/** A reply to one of our commands that the shell cannot read. */
	Unreadable(name:String, value:String);
	/** Any other variable: not meant for this shell. */
	Ignored(name:String, value:String);
}
