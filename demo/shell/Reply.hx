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
	/** "UsersData=<list>": every registered user. */
	UsersList(users:Array<UserEntry>);
	/** "UsersData=nil": nobody is registered (or the host failed to read). */
	NoUsers;
	/** "UserResults=<list>": the results of the user asked for. */
	Results(rows:Array<ResultRow>);
	/** "UserResults=nil": no results yet (or the host failed to read). */
	NoResults;
	/** "ResultAdded=true". */
	ResultStored;
	/** "ResultAdded=false". */
	ResultRefused;
	/** "UserDeleted=true". */
	UserRemoved;
	/** "UserDeleted=false". */
	RemovalRefused;
	/** "UsersFiles=<labels>": the files of the personal folder. */
	Files(files:Array<FileEntry>);
	/** "exit=true": the user closed the window. */
	ExitRequested;
	/** A reply to one of our commands that the shell cannot read. */
	Unreadable(name:String, value:String);
	/** Any other variable: not meant for this shell. */
	Ignored(name:String, value:String);
}
