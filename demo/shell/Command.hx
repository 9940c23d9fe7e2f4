/**
	The host commands this shell sends. The type is the only way to name a
	command in HostLink.send, so a misspelt name does not compile.
**/
enum abstract Command(String) to String {
	var AskLogin = "askLogin";
	var ValidateUser = "validateUser";
	var AddUser = "addUser";
	var GetUsersData = "getUsersData";
	var ClearUserData = "clearUserData";
	var GetUserResults = "getUserResults";
	var AddTestResult = "addTestResult";
	var DeleteUser = "deleteUser";
	var SetPassword = "setPassword";
	var OpenFile = "open_file";
	var SaveFile = "save_file";
	var SaveTestToHtml = "save_test_to_html";
	var PrintTestResult = "print_test_result";
	var GetUsersFiles = "getUsersFiles";
	var AppExit = "app_exit";
}
