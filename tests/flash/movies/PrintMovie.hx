import flash.Lib;
import flash.events.Event;
import flash.external.ExternalInterface;
import flash.net.URLRequest;

// AVM2 test movie: fills its stage with 0x2080C0, counts its frames in
// "ticks", and on its third frame asks to be printed the way an AVM2 movie
// can, by navigating to a "print:" address; then sends fscommand("requested").
class PrintMovie {
    static var ticks = 0;

    static function main() {
        var g = Lib.current.graphics;
        g.beginFill(0x2080C0);
        g.drawRect(0, 0, 400, 300);
        g.endFill();
        ExternalInterface.addCallback("GetVariable", function(name:String):Dynamic {
            return switch (name) {
                case "ticks": Std.string(ticks);
                case "kept": "intact";
                default: null;
            }
        });
        Lib.current.addEventListener(Event.ENTER_FRAME, function(_) {
            ++ticks;
            if (ticks == 3) {
                flash.Lib.getURL(new URLRequest("print:#bframe"), null);
                Lib.fscommand("requested", "");
            }
        });
    }
}
