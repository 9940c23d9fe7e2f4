import flash.Lib;
import flash.external.ExternalInterface;

// AVM2 test movie: makes external calls with every kind of argument and a
// long text, and reports what the host answered.
class CallerMovie {
    static function main() {
        var answer:Dynamic = ExternalInterface.call("hostAsk", "привет <&>\"'", 42.5, true, null,
            [1, "два"], {k: "v"});
        Lib.fscommand("callResult", Std.string(answer));

        // Long texts with characters outside the basic plane, both ways.
        var long = new StringBuf();
        for (i in 0...15000) long.add("абвгд😀");
        var length:Dynamic = ExternalInterface.call("measure", long.toString());
        Lib.fscommand("measureResult", Std.string(length));

        var text:String = ExternalInterface.call("longAnswer");
        Lib.fscommand("longAnswerLength", Std.string(text.length));
        Lib.fscommand("longAnswerTail", text.substr(text.length - 8));
    }
}
