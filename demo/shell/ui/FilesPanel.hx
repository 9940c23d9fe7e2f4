package ui;

import flash.display.Sprite;

/** The files of the personal folder, as the host labels them. */
class FilesPanel extends Sprite {
	public var list(default, null):ListBox;
	public var refresh(default, null):Button;

	public function new(width:Float, onRefresh:Void->Void) {
		super();
		var title = Theme.label(Texts.TAB_FILES, 15, Theme.INK, true);
		title.y = 6;
		addChild(title);
		refresh = new Button(Texts.REFRESH, 130, 32, Secondary, onRefresh, 13);
		refresh.x = width - 130;
		addChild(refresh);
		list = new ListBox([
			{title: Texts.COLUMN_TYPE, width: 170},
			{title: Texts.COLUMN_FILE, width: width - 24 - 170},
		], width, 8);
		list.y = 44;
		addChild(list);
	}

	public function loading():Void {
		list.setRows([], Texts.LOADING);
	}

	public function show(files:Array<FileEntry>):Void {
		list.setRows([
			for (f in files)
				[f.typeTitle == null ? Texts.NO_TYPE : f.typeTitle, f.label == "" ? Texts.UNNAMED_FILE : f.name]
		], Texts.NO_FILES);
	}
}
