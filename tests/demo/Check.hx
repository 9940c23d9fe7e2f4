/** Assertions of the shell's rule tests: each failure is printed and counted. */
class Check {
	public static var failures(default, null) = 0;
	public static var group = "";

	public static function equal<T>(actual:T, expected:T, what:String):Void {
		if (actual != expected) {
			failures++;
			Sys.println('FAIL [$group] $what: got "$actual", expected "$expected"');
		}
	}

	public static function isTrue(condition:Bool, what:String):Void {
		equal(condition, true, what);
	}
}
