/** One graded attempt of a test. */
class TestResult {
	public var quiz(default, null):Quiz;
	public var answers(default, null):Array<Int>;
	public var right(default, null):Int;

	public function new(quiz:Quiz, answers:Array<Int>, right:Int) {
		this.quiz = quiz;
		this.answers = answers;
		this.right = right;
	}

	public function total():Int {
		return quiz.questions.length;
	}

	/** Right answers in percent, rounded to the nearest whole number. */
	public function score():Int {
		return total() == 0 ? 0 : Math.round(100 * right / total());
	}

	/** The note stored with the result: "Верно 2 из 3". Never empty. */
	public function note():String {
		return "Верно " + right + " из " + total();
	}
}
