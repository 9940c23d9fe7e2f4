import flash.display.DisplayObject;
import flash.events.Event;
import flash.external.ExternalInterface;

/**
	The channel to the host. Commands go out through the player's public
	fscommand function. Replies come in through the "SetVariable" callback
	(the host sets "name=value" as SetVariable(name, value)); "GetVariable"
	reads back what was set. Replies are handled on the next frame, never
	inside the host's call, so that the host is not re-entered from it.
**/
class HostLink {
	var ticker:DisplayObject;
	var onReply:String->String->Void;
	var queue:Array<Array<String>> = [];
	var variables:Map<String, String> = new Map();

	public function new(ticker:DisplayObject) {
		this.ticker = ticker;
	}

	/**
		Registers the callbacks and calls onReply(name, value) for every
		variable the host sets from now on. Returns false when the player
		offers no scripting bridge (the movie then runs without a host).
	**/
	public function connect(onReply:String->String->Void):Bool {
		this.onReply = onReply;
		ticker.addEventListener(Event.ENTER_FRAME, drain);
		if (!ExternalInterface.available)
			return false;
		try {
			ExternalInterface.addCallback("SetVariable", setVariable);
			ExternalInterface.addCallback("GetVariable", getVariable);
		} catch (e:Dynamic) {
			return false;
		}
		return true;
	}

	public function send(command:Command, argument:String):Void {
		flash.Lib.fscommand(command, argument);
	}

	/** Takes the load's parameters as if the host had set them. */
	public function acceptParameters(parameters:Dynamic):Void {
		if (parameters == null)
			return;
		for (name in Reflect.fields(parameters))
			setVariable(name, Std.string(Reflect.field(parameters, name)));
	}

	function setVariable(name:Dynamic, value:Dynamic):Void {
		var n:String = name == null ? "" : Std.string(name);
		var v:String = value == null ? null : Std.string(value);
		// A whole "name=value" text in the first argument is taken apart
		// at the first "=", as the host itself splits a reply.
		if (v == null) {
			var at = n.indexOf("=");
			v = at < 0 ? "" : n.substr(at + 1);
			n = at < 0 ? n : n.substr(0, at);
		}
		variables.set(StringTools.trim(n), v);
		queue.push([n, v]);
	}

	function getVariable(name:Dynamic):String {
		var v = variables.get(StringTools.trim(Std.string(name)));
		return v == null ? "" : v;
	}

	function drain(_):Void {
		while (queue.length > 0) {
			var pair = queue.shift();
			onReply(pair[0], pair[1]);
		}
	}
}
