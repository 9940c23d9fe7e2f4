import flash.Lib;
import flash.events.Event;
import flash.events.IOErrorEvent;
import flash.events.SecurityErrorEvent;
import flash.net.URLLoader;
import flash.net.URLRequest;

// AVM2 test movie: tries to reach the address in the parameter "probe", then
// opens the links in "link1" (new window), "link2" (this window) and
// "link3", and says "done". Its parameters can be read back.
class NetMovie {
    static var params:Dynamic;
    static var finished = false;

    static function main() {
        params = Lib.current.loaderInfo.parameters;
        flash.external.ExternalInterface.addCallback("GetVariable", function(name:String):Dynamic {
            return Reflect.field(params, name);
        });
        var loader = new URLLoader();
        loader.addEventListener(Event.COMPLETE, function(_) finish("loaded"));
        loader.addEventListener(IOErrorEvent.IO_ERROR, function(_) finish("refused"));
        loader.addEventListener(SecurityErrorEvent.SECURITY_ERROR, function(_) finish("refused"));
        try {
            loader.load(new URLRequest(params.probe));
        } catch (e:Dynamic) {
            finish("refused");
        }
    }

    static function finish(result:String) {
        if (finished) return;
        finished = true;
        Lib.fscommand("net", result);
        flash.Lib.getURL(new URLRequest(params.link1), "_blank");
        flash.Lib.getURL(new URLRequest(params.link2), "_self");
        flash.Lib.getURL(new URLRequest(params.link3), "_blank");
        Lib.fscommand("done", "");
    }
}
