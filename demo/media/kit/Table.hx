package kit;

import flash.display.Sprite;
import flash.text.TextField;

/** A table of text drawn on a white card: a header row, then striped rows. */
class Table extends Sprite {
	public function new(columns:Array<Float>, header:Array<String>, rows:Array<Array<String>>, rowHeight:Float = 26) {
		super();
		var width = 0.0;
		for (c in columns)
			width += c;
		var height = rowHeight * (rows.length + 1);
		graphics.beginFill(0xFFFFFF);
		graphics.drawRoundRect(0, 0, width, height, 10, 10);
		graphics.endFill();
		// One shape per fill: overlapping shapes in one fill cancel out.
		graphics.beginFill(Look.HEADER);
		graphics.drawRoundRect(0, 0, width, rowHeight, 10, 10);
		graphics.endFill();
		graphics.beginFill(Look.HEADER);
		graphics.drawRect(0, rowHeight / 2, width, rowHeight / 2);
		graphics.endFill();
		var stripe = 0;
		for (r in 0...rows.length) {
			var fill = -1;
			if (isSection(rows[r])) {
				fill = Look.SECTION;
				stripe = 0;
			} else if (stripe++ % 2 == 1) {
				fill = Look.ROW_ALT;
			}
			if (fill >= 0) {
				graphics.beginFill(fill);
				graphics.drawRect(0, rowHeight * (r + 1), width, rowHeight);
				graphics.endFill();
			}
		}
		graphics.lineStyle(1, Look.LINE);
		graphics.drawRoundRect(0, 0, width, height, 10, 10);
		cells(columns, header, 0, rowHeight, 0xFFFFFF, true);
		for (r in 0...rows.length)
			cells(columns, rows[r], rowHeight * (r + 1), rowHeight, isSection(rows[r]) ? Look.HEADER : Look.INK,
				isSection(rows[r]));
	}

	/** A row whose only text is in its first cell heads a section. */
	static function isSection(row:Array<String>):Bool {
		for (i in 1...row.length)
			if (row[i] != "")
				return false;
		return true;
	}

	function cells(columns:Array<Float>, texts:Array<String>, top:Float, rowHeight:Float, color:Int, bold:Bool):Void {
		var x = 0.0;
		for (i in 0...columns.length) {
			var t:TextField = Look.label(i < texts.length ? texts[i] : "", 14, color, bold);
			t.x = x + 10;
			t.y = top + Math.round((rowHeight - t.height) / 2);
			addChild(t);
			x += columns[i];
		}
	}
}
