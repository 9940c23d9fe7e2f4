/** What the screen does after a reply (see Session.apply). */
enum Outcome {
	/** Show the greeting; classLabel is empty for a privileged user. */
	Welcome(name:String, surname:String, classLabel:String);
	/** Show an error message; the forms stay as they are. */
	Refused(message:String);
	/** Show an information message; the forms stay as they are. */
	Notice(message:String);
	/** Fill the login form with a remembered login. */
	Prefill(login:Login);
	/** Ask the user whether to end the program. */
	ConfirmExit;
	Nothing;
}
