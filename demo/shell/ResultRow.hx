/**
	One row of the host's results list: chapter, section, test number, last,
	best and average score, number of attempts and the note, joined by "/".
	The note comes last, so a "/" inside it leaves the numbers intact.
**/
class ResultRow {
	public var chapter(default, null):Int;
	public var section(default, null):Int;
	public var test(default, null):Int;
	public var last(default, null):Int;
	public var best(default, null):Int;
	public var average(default, null):Int;
	public var attempts(default, null):Int;
	public var note(default, null):String;

	function new(n:Array<Int>, note:String) {
		chapter = n[0];
		section = n[1];
		test = n[2];
		last = n[3];
		best = n[4];
		average = n[5];
		attempts = n[6];
		this.note = note;
	}

	/** Reads one row; null when it is none. */
	public static function parse(row:String):Null<ResultRow> {
		var f = row.split("/");
		if (f.length < 8)
			return null;
		var numbers = [];
		for (i in 0...7) {
			var text = f[i];
			var negative = StringTools.startsWith(text, "-");
			var digits = negative ? text.substr(1) : text;
			if (!Protocol.isDecimal(digits))
				return null;
			numbers.push(negative ? -Std.parseInt(digits) : Std.parseInt(digits));
		}
		return new ResultRow(numbers, f.slice(7).join("/"));
	}

	/** Whether this row holds the results of the given test. */
	public function isOf(quiz:Quiz):Bool {
		return chapter == quiz.chapter && section == quiz.section && test == quiz.number;
	}
}
