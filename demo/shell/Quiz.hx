/**
	A test of the course. The host knows a test by three numbers (chapter,
	section, test number) and keeps one score per attempt, here the share of
	right answers in percent.
**/
class Quiz {
	/** No choice made yet for a question. */
	public static inline var UNANSWERED = -1;

	public var chapter(default, null):Int;
	public var section(default, null):Int;
	public var number(default, null):Int;
	public var title(default, null):String;
	public var questions(default, null):Array<Question>;

	public function new(chapter:Int, section:Int, number:Int, title:String, questions:Array<Question>) {
		this.chapter = chapter;
		this.section = section;
		this.number = number;
		this.title = title;
		this.questions = questions;
	}

	/** The demo course's one test: three questions, three choices each. */
	public static function demo():Quiz {
		return new Quiz(1, 1, 1, "Тест 1. Электричество и тепловые явления", [
			new Question("В каких единицах измеряют силу тока?", ["Вольт", "Ампер", "Ом"], 1),
			new Question("Как называют переход вещества из жидкого состояния в газообразное?",
				["Плавление", "Конденсация", "Парообразование"], 2),
			new Question("Напряжение на резисторе 6 В, сила тока 2 А. Каково его сопротивление?", ["3 Ом", "12 Ом", "4 Ом"], 0),
		]);
	}

	/**
		Grades one attempt, answers[i] being the index of the choice made for
		question i. Returns null while a question is unanswered or an answer
		is no choice of its question.
	**/
	public function grade(answers:Array<Int>):Null<TestResult> {
		if (answers == null || answers.length != questions.length)
			return null;
		var right = 0;
		for (i in 0...questions.length) {
			var a = answers[i];
			if (a < 0 || a >= questions[i].choices.length)
				return null;
			if (a == questions[i].right)
				right++;
		}
		return new TestResult(this, answers.copy(), right);
	}
}
