/**
	The test report the shell hands to the host to save or print, as a small
	HTML page.

	The host removes every '"' from a command's argument, cuts the saved
	report at the first "|", and writes the text in its own 8-bit code page.
	So the page uses only ASCII: every other character is a numeric
	character reference, attributes are in single quotes, and "|" and '"'
	never appear. The page is also well-formed XML, so it reads the same in
	any browser or parser.
**/
class Report {
	/** "Отчёт_Тест 1.html": a bare file name for the personal folder. */
	public static function fileName(quiz:Quiz):String {
		return "Отчёт_Тест " + quiz.number + ".html";
	}

	/**
		The page for one attempt. who is "surname first name", classLabel
		"8а" or empty for a privileged user, when the time of the attempt.
	**/
	public static function html(result:TestResult, who:String, classLabel:String, when:Date):String {
		var quiz = result.quiz;
		var out = new StringBuf();
		out.add("<!DOCTYPE html>\n<html lang='ru'>\n<head>\n<meta charset='utf-8' />\n");
		out.add("<title>" + escape("Отчёт о тесте: " + quiz.title) + "</title>\n");
		out.add("<style>body{font-family:sans-serif;margin:2em}table{border-collapse:collapse}"
			+ "th,td{border:1px solid #888;padding:4px 8px;text-align:left}</style>\n");
		out.add("</head>\n<body>\n");
		out.add("<h1>" + escape("Велорикс: отчёт о тесте") + "</h1>\n");
		out.add(paragraph(classLabel == "" ? "Пользователь: " + who : "Ученик: " + who + ", " + classLabel + " класс"));
		out.add(paragraph(quiz.title + " (глава " + quiz.chapter + ", раздел " + quiz.section + ", тест " + quiz.number + ")"));
		out.add(paragraph("Дата: " + dateText(when)));
		out.add("<table>\n<tr>");
		for (head in ["№", "Вопрос", "Ответ", "Верный ответ", "Итог"])
			out.add("<th>" + escape(head) + "</th>");
		out.add("</tr>\n");
		for (i in 0...quiz.questions.length) {
			var q = quiz.questions[i];
			var answer = result.answers[i];
			var cells = [Std.string(i + 1), q.text, q.choices[answer], q.choices[q.right], answer == q.right ? "верно" : "неверно"];
			out.add("<tr>");
			for (cell in cells)
				out.add("<td>" + escape(cell) + "</td>");
			out.add("</tr>\n");
		}
		out.add("</table>\n");
		out.add(paragraph("Результат: верно " + result.right + " из " + result.total() + ", " + result.score() + " баллов из 100."));
		out.add("</body>\n</html>");
		return out.toString();
	}

	/**
		Text as ASCII markup: markup characters, quotes, "|" and every
		non-ASCII character as references; control characters become blanks.
	**/
	public static function escape(text:String):String {
		var out = new StringBuf();
		var i = 0;
		while (i < text.length) {
			var c = text.charCodeAt(i++);
			// A UTF-16 pair (Flash strings) is one character.
			if (c >= 0xD800 && c < 0xDC00 && i < text.length) {
				var low = text.charCodeAt(i);
				if (low >= 0xDC00 && low < 0xE000) {
					c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
					i++;
				}
			}
			switch (c) {
				case "<".code:
					out.add("&lt;");
				case ">".code:
					out.add("&gt;");
				case "&".code:
					out.add("&amp;");
				case '"'.code, "|".code, "'".code:
					out.add("&#" + c + ";");
				default:
					if (c < 0x20 || c == 0x7F)
						out.add(" ");
					else if (c >= 0xD800 && c < 0xE000)
						out.add("&#65533;"); // half a pair: no character of its own
					else if (c > 0x7E)
						out.add("&#" + c + ";");
					else
						out.addChar(c);
			}
		}
		return out.toString();
	}

	static function paragraph(text:String):String {
		return "<p>" + escape(text) + "</p>\n";
	}

	static function dateText(d:Date):String {
		return two(d.getDate()) + "." + two(d.getMonth() + 1) + "." + d.getFullYear() + " " + two(d.getHours()) + ":" + two(d.getMinutes());
	}

	static function two(n:Int):String {
		return n < 10 ? "0" + n : Std.string(n);
	}
}
