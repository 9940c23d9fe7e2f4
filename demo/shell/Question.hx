/** One question of a test: its text, the choices and the index of the right one. */
class Question {
	public var text(default, null):String;
	public var choices(default, null):Array<String>;
	public var right(default, null):Int;

	public function new(text:String, choices:Array<String>, right:Int) {
		this.text = text;
		this.choices = choices;
		this.right = right;
	}
}
