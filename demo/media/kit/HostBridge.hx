package kit;

import flash.display.DisplayObject;
import flash.events.Event;
import flash.external.ExternalInterface;
import flash.net.URLRequest;

/**
	What a media movie exchanges with its viewer window.

	The viewer reads and writes the movie's variables through the callbacks
	"GetVariable" and "SetVariable", registered here at once so that they
	answer from the first frame (the viewer asks for the stage size before it
	shows its window). A variable never set reads as undefined.

	Printing: the player has no working PrintJob for our movies, but the host
	carries out the address an old-style print() goes to. So printPage()
	navigates to "print:#bframe" on _level0, and so does the movie when the
	viewer sets print_mode to "true" (its print menu); print_mode is reset
	to "false" once handled.
**/
class HostBridge {
	public static inline var PRINT_ADDRESS = "print:#bframe";

	var ticker:DisplayObject;
	var variables:Map<String, String> = new Map();
	var printPending = false;

	public function new(ticker:DisplayObject, ?initial:Map<String, String>) {
		this.ticker = ticker;
		if (initial != null)
			for (name in initial.keys())
				variables.set(name, initial.get(name));
		ticker.addEventListener(Event.ENTER_FRAME, tick);
		if (!ExternalInterface.available)
			return;
		try {
			ExternalInterface.addCallback("SetVariable", setVariable);
			ExternalInterface.addCallback("GetVariable", getVariable);
		} catch (e:Dynamic) {
			// Played without a host: the movie still runs, it only takes no calls.
		}
	}

	public function send(command:String, argument:String = ""):Void {
		flash.Lib.fscommand(command, argument);
	}

	public function printPage():Void {
		flash.Lib.getURL(new URLRequest(PRINT_ADDRESS), "_level0");
	}

	function setVariable(name:Dynamic, value:Dynamic):Void {
		var n = name == null ? "" : StringTools.trim(Std.string(name));
		var v = value == null ? "" : Std.string(value);
		variables.set(n, v);
		// Handled on the next frame, not inside the host's call.
		if (n == "print_mode" && v == "true")
			printPending = true;
	}

	function getVariable(name:Dynamic):Null<String> {
		return name == null ? null : variables.get(StringTools.trim(Std.string(name)));
	}

	function tick(_):Void {
		if (!printPending)
			return;
		printPending = false;
		variables.set("print_mode", "false");
		printPage();
	}
}
