package ui;

import flash.display.Shape;
import flash.display.Sprite;
import flash.events.MouseEvent;
import flash.text.TextField;
import flash.text.TextFormatAlign;

typedef Column = {
	var title:String;
	var width:Float;
}

/**
	A table of text rows under a header row. A click selects a row; the wheel
	or the arrows at the right scroll when there are more rows than fit. A
	text is shown in place of the rows when there are none.
**/
class ListBox extends Sprite {
	static inline var ROW_H = 26;
	static inline var ARROW_W = 24;

	var columns:Array<Column>;
	var w:Float;
	var visibleRows:Int;
	var rows:Array<Array<String>> = [];
	var offset = 0;
	var body:Sprite;
	var placeholder:TextField;
	var up:Button;
	var down:Button;
	var onSelect:Int->Void;

	/** Index of the selected row, -1 for none. */
	public var selected(default, null):Int = -1;

	public function new(columns:Array<Column>, width:Float, visibleRows:Int, ?onSelect:Int->Void) {
		super();
		this.columns = columns;
		this.w = width;
		this.visibleRows = visibleRows;
		this.onSelect = onSelect;

		var x = 0.0;
		for (c in columns) {
			var head = cell(c.title, c.width, true);
			head.x = x + 8;
			head.y = 5;
			addChild(head);
			x += c.width;
		}
		body = new Sprite();
		body.y = ROW_H;
		addChild(body);
		placeholder = Theme.paragraph("", w - ARROW_W - 24, 13, Theme.MUTED, TextFormatAlign.CENTER);
		placeholder.x = 12;
		placeholder.y = ROW_H + 16;
		addChild(placeholder);

		var half = Math.floor(visibleRows * ROW_H / 2);
		up = new Button("", ARROW_W, half - 2, Secondary, function() scroll(-1));
		up.addChild(arrow(half - 2, true));
		up.x = w - ARROW_W;
		up.y = ROW_H;
		addChild(up);
		down = new Button("", ARROW_W, half - 2, Secondary, function() scroll(1));
		down.addChild(arrow(half - 2, false));
		down.x = w - ARROW_W;
		down.y = ROW_H + visibleRows * ROW_H - (half - 2);
		addChild(down);
		addEventListener(MouseEvent.MOUSE_WHEEL, function(e:MouseEvent) scroll(e.delta > 0 ? -1 : 1));
		setRows([], "");
	}

	/** Replaces the rows (each an array of texts, one per column); clears the selection. */
	public function setRows(rows:Array<Array<String>>, emptyText:String):Void {
		this.rows = rows;
		offset = 0;
		selected = -1;
		placeholder.text = rows.length == 0 ? emptyText : "";
		render();
	}

	public function scroll(by:Int):Void {
		var most = Std.int(Math.max(0, rows.length - visibleRows));
		var next = Std.int(Math.min(most, Math.max(0, offset + by)));
		if (next != offset) {
			offset = next;
			render();
		}
	}

	public function select(index:Int):Void {
		selected = index >= 0 && index < rows.length ? index : -1;
		render();
		if (selected >= 0 && onSelect != null)
			onSelect(selected);
	}

	function render():Void {
		var height = (visibleRows + 1) * ROW_H;
		graphics.clear();
		graphics.lineStyle(1, Theme.LINE);
		graphics.beginFill(0xFFFFFF);
		graphics.drawRect(0, 0, w, height);
		graphics.endFill();
		graphics.beginFill(Theme.TAB_IDLE);
		graphics.drawRect(0, 0, w, ROW_H);
		graphics.endFill();

		while (body.numChildren > 0)
			body.removeChildAt(0);
		var shown = Std.int(Math.min(visibleRows, rows.length - offset));
		for (r in 0...shown) {
			var index = offset + r;
			var row = new Sprite();
			row.y = r * ROW_H;
			row.buttonMode = true;
			row.useHandCursor = true;
			row.mouseChildren = false;
			row.graphics.beginFill(index == selected ? Theme.ROW_SELECTED : (index % 2 == 1 ? Theme.ROW_ALT : 0xFFFFFF));
			row.graphics.drawRect(1, 0, w - ARROW_W - 2, ROW_H);
			row.graphics.endFill();
			var x = 0.0;
			for (c in 0...columns.length) {
				var text = cell(c < rows[index].length ? rows[index][c] : "", columns[c].width - 12, false);
				text.x = x + 8;
				text.y = 4;
				row.addChild(text);
				x += columns[c].width;
			}
			row.addEventListener(MouseEvent.CLICK, function(_) select(index));
			body.addChild(row);
		}
		var scrollable = rows.length > visibleRows;
		up.visible = scrollable;
		down.visible = scrollable;
		up.enabled = offset > 0;
		down.enabled = offset + visibleRows < rows.length;
	}

	// Drawn, not a glyph: the player's device font may lack the arrows.
	static function arrow(height:Float, pointsUp:Bool):Shape {
		var a = new Shape();
		var cx = ARROW_W / 2;
		var cy = height / 2;
		a.graphics.beginFill(Theme.ACCENT);
		a.graphics.moveTo(cx - 5, pointsUp ? cy + 3 : cy - 3);
		a.graphics.lineTo(cx + 5, pointsUp ? cy + 3 : cy - 3);
		a.graphics.lineTo(cx, pointsUp ? cy - 4 : cy + 4);
		a.graphics.endFill();
		return a;
	}

	// One line, cut at the column's edge.
	static function cell(text:String, width:Float, bold:Bool):TextField {
		var t = new TextField();
		t.defaultTextFormat = Theme.format(13, bold ? Theme.MUTED : Theme.INK, bold);
		t.selectable = false;
		t.mouseEnabled = false;
		t.multiline = false;
		t.wordWrap = false;
		t.width = width;
		t.height = ROW_H - 4;
		t.text = text;
		return t;
	}
}
