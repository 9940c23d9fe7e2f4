import flash.Lib;
import flash.events.Event;

/** Entry point of the demo course shell start.swf. */
class Main {
	static function main() {
		var root = Lib.current;
		if (root.stage != null)
			start();
		else
			root.addEventListener(Event.ADDED_TO_STAGE, function(_) start());
	}

	static function start() {
		var root = Lib.current;
		root.stage.stageFocusRect = false;
		var shell = new Shell(root.stage, new HostLink(root));
		shell.start(root.loaderInfo.parameters);
	}
}
