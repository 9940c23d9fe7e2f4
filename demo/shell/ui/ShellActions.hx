package ui;

/** What the screen's controls ask for; Shell answers each. */
typedef ShellActions = {
	var exit:Void->Void;
	var selectTab:Int->Void;
	var logIn:Void->Void;
	var register:Void->Void;
	var otherUser:Void->Void;
	var confirmExit:Void->Void;
	var cancelExit:Void->Void;
}
