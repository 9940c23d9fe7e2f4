/** What the screen does after a reply (see Session.apply). */
enum Outcome {
	/** Show the workspace of the logged-in user; classLabel is empty for a privileged user. */
	Welcome(name:String, surname:String, classLabel:String);
	/** Show an error message; the forms stay as they are. */
	Refused(message:String);
	/** The new password took: the host let the user in with it. */
	PasswordChanged;
	/** Show an information message; the forms stay as they are. */
	Notice(message:String);
	/** Fill the login form with a remembered login. */
	Prefill(login:Login);
	/** Show the user list (empty: nobody registered). */
	ShowUsers(users:Array<UserEntry>);
	/** Show the results of the logged-in user (empty: none yet). */
	ShowResults(rows:Array<ResultRow>);
	/** Show the files of the personal folder. */
	ShowFiles(files:Array<FileEntry>);
	/** The user with this id was deleted. */
	UserGone(id:Int, message:String);
	/** The logged-in user was deleted: log out on the host, back to the login form. */
	SelfGone(message:String);
	/** Ask the user whether to end the program. */
	ConfirmExit;
	Nothing;
}
