package ui;

import flash.display.Sprite;
import flash.text.TextField;
import flash.text.TextFormatAlign;

/**
	The test: every question with its choices as buttons, "finish" once all
	are answered; after grading the right choices show green, wrong ones red,
	and the report can be saved or printed.
**/
class TestPanel extends Sprite {
	static inline var QUESTION_H = 76;
	static inline var CHOICE_H = 32;
	static inline var BOTTOM_Y = 270;

	var quiz:Quiz;
	var choices:Array<Array<Button>> = [];
	var answers:Array<Int> = [];
	var locked = false;
	var score:TextField;

	public var finish(default, null):Button;
	public var saveReport(default, null):Button;
	public var printReport(default, null):Button;
	public var retake(default, null):Button;

	public function new(quiz:Quiz, width:Float, onFinish:Array<Int>->Void, onSave:Void->Void, onPrint:Void->Void) {
		super();
		this.quiz = quiz;
		var title = Theme.label(quiz.title, 15, Theme.INK, true);
		addChild(title);
		var choiceW = Math.floor((width - 2 * 12) / 3);
		for (q in 0...quiz.questions.length) {
			var question = quiz.questions[q];
			var top = 30 + q * QUESTION_H;
			var text = Theme.label((q + 1) + ". " + question.text, 13, Theme.INK);
			text.y = top;
			addChild(text);
			var row = [];
			for (c in 0...question.choices.length) {
				var b = new Button(question.choices[c], choiceW, CHOICE_H, Secondary, function() choose(q, c), 13);
				b.x = c * (choiceW + 12);
				b.y = top + 22;
				addChild(b);
				row.push(b);
			}
			choices.push(row);
		}

		finish = new Button(Texts.FINISH_TEST, 200, 38, Primary, function() onFinish(answers.copy()));
		finish.y = BOTTOM_Y;
		addChild(finish);

		score = Theme.paragraph("", 200, 13, Theme.SUCCESS_TEXT, TextFormatAlign.LEFT);
		score.y = BOTTOM_Y;
		addChild(score);
		retake = new Button(Texts.RETAKE_TEST, 130, 38, Secondary, reset, 13);
		retake.x = width - 130;
		printReport = new Button(Texts.PRINT_REPORT, 150, 38, Secondary, onPrint, 13);
		printReport.x = retake.x - 10 - 150;
		saveReport = new Button(Texts.SAVE_REPORT, 150, 38, Primary, onSave, 13);
		saveReport.x = printReport.x - 10 - 150;
		for (b in [saveReport, printReport, retake]) {
			b.y = BOTTOM_Y;
			addChild(b);
		}
		reset();
	}

	/** Shows the graded attempt and locks the choices until "retake". */
	public function showResult(result:TestResult):Void {
		locked = true;
		for (q in 0...quiz.questions.length)
			for (c in 0...choices[q].length)
				choices[q][c].setStyle(c == quiz.questions[q].right ? Right : (c == result.answers[q] ? Danger : Secondary));
		score.text = Texts.score(result.right, result.total(), result.score());
		finish.visible = false;
		for (b in [saveReport, printReport, retake])
			b.visible = true;
		score.visible = true;
	}

	public function reset():Void {
		locked = false;
		answers = [for (_ in quiz.questions) Quiz.UNANSWERED];
		for (row in choices)
			for (b in row)
				b.setStyle(Secondary);
		finish.visible = true;
		for (b in [saveReport, printReport, retake])
			b.visible = false;
		score.visible = false;
	}

	function choose(question:Int, choice:Int):Void {
		if (locked)
			return;
		answers[question] = choice;
		for (c in 0...choices[question].length)
			choices[question][c].setStyle(c == choice ? Primary : Secondary);
	}
}
