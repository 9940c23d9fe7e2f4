import flash.Lib;
import flash.external.ExternalInterface;

// AVM2 test movie: reports its load parameters, greets in Cyrillic, echoes
// every variable the host sets and answers the host's variable reads.
class EchoMovie {
    static var vars = new Map<String, String>();

    static function main() {
        var params:Dynamic = Lib.current.loaderInfo.parameters;
        var names = Reflect.fields(params);
        names.sort(Reflect.compare);
        var parts = [];
        for (name in names) {
            var value:String = Reflect.field(params, name);
            vars.set(name, value);
            parts.push(name + "=" + value);
        }
        ExternalInterface.addCallback("SetVariable", function(name:String, value:String) {
            vars.set(name, value);
            Lib.fscommand("echo", name + "=" + value);
        });
        ExternalInterface.addCallback("GetVariable", function(name:String):Dynamic {
            return vars.exists(name) ? vars.get(name) : null;
        });
        Lib.fscommand("started", parts.join("&"));
        Lib.fscommand("hello", "Привет, мир! Ёё «ъ»");
    }
}
