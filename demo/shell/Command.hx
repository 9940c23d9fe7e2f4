/**
	The host commands this shell sends. The type is the only way to name a
	command in HostLink.send, so a misspelt name does not compile.
**/
enum abstract Command(String) to String {
	var AskLogin = "askLogin";
	var ValidateUser = "validateUser";
	var AddUser = "addUser";
	var AppExit = "app_exit";
}
