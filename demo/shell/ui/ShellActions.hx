package ui;

/** What the screen's controls ask for; Shell answers each. */
typedef ShellActions = {
	var exit:Void->Void;
	var selectTab:Int->Void;
	var logIn:Void->Void;
	var register:Void->Void;
	var selectPage:Int->Void;
	var logOut:Void->Void;
	var changePassword:Void->Void;
	var finishTest:Array<Int>->Void;
	var saveReport:Void->Void;
	var printReport:Void->Void;
	var refreshResults:Void->Void;
	var openMedia:Void->Void;
	var saveMedia:Void->Void;
	var saveAllMedia:Void->Void;
	var refreshFiles:Void->Void;
	var refreshUsers:Void->Void;
	var removeUser:Void->Void;
}
