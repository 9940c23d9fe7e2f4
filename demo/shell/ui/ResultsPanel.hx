package ui;

import flash.display.Sprite;

/** The logged-in user's results, one row per test, as the host keeps them. */
class ResultsPanel extends Sprite {
	public var list(default, null):ListBox;
	public var refresh(default, null):Button;

	public function new(width:Float, onRefresh:Void->Void) {
		super();
		var title = Theme.label(Texts.TAB_RESULTS, 15, Theme.INK, true);
		title.y = 6;
		addChild(title);
		refresh = new Button(Texts.REFRESH, 130, 32, Secondary, onRefresh, 13);
		refresh.x = width - 130;
		addChild(refresh);
		var rest = width - 24 - 70 - 4 * 84;
		list = new ListBox([
			{title: Texts.COLUMN_TEST, width: 70},
			{title: Texts.COLUMN_LAST, width: 84},
			{title: Texts.COLUMN_BEST, width: 84},
			{title: Texts.COLUMN_AVERAGE, width: 84},
			{title: Texts.COLUMN_ATTEMPTS, width: 84},
			{title: Texts.COLUMN_NOTE, width: rest},
		], width, 8);
		list.y = 44;
		addChild(list);
	}

	/** No list came: the list stays empty and says why. */
	public function unavailable(why:String):Void {
		list.setRows([], why);
	}

	public function loading():Void {
		list.setRows([], Texts.LOADING);
	}

	public function show(rows:Array<ResultRow>):Void {
		list.setRows([
			for (r in rows)
				[r.chapter + "." + r.section + "." + r.test, Std.string(r.last), Std.string(r.best), Std.string(r.average),
					Std.string(r.attempts), r.note]
		], Texts.NO_RESULTS);
	}
}
