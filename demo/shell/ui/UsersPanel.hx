package ui;

import flash.display.Sprite;

/** Every registered user; the selected one can be deleted. */
class UsersPanel extends Sprite {
	public var list(default, null):ListBox;
	public var refresh(default, null):Button;
	public var remove(default, null):Button;

	var users:Array<UserEntry> = [];

	public function new(width:Float, onRefresh:Void->Void, onRemove:Void->Void) {
		super();
		var title = Theme.label(Texts.TAB_USERS, 15, Theme.INK, true);
		title.y = 6;
		addChild(title);
		refresh = new Button(Texts.REFRESH, 130, 32, Secondary, onRefresh, 13);
		refresh.x = width - 130;
		addChild(refresh);
		list = new ListBox([
			{title: Texts.COLUMN_ID, width: 80},
			{title: Texts.COLUMN_USER, width: 360},
			{title: Texts.COLUMN_CLASS, width: width - 24 - 440},
		], width, 7, function(_) remove.enabled = true);
		list.y = 44;
		addChild(list);
		remove = new Button(Texts.DELETE_USER, 160, 38, Danger, onRemove);
		remove.y = 44 + 8 * 26 + 14;
		addChild(remove);
		show([]);
	}

	/** The user of the selected row, or null. */
	public function selectedUser():Null<UserEntry> {
		return list.selected >= 0 ? users[list.selected] : null;
	}

	/** No list came: the list stays empty and says why. */
	public function unavailable(why:String):Void {
		show([]);
		list.setRows([], why);
	}

	public function loading():Void {
		users = [];
		list.setRows([], Texts.LOADING);
		remove.enabled = false;
	}

	/** Takes a deleted user off the list. */
	public function drop(id:Int):Void {
		show([for (u in users) if (u.id != id) u]);
	}

	public function show(users:Array<UserEntry>):Void {
		this.users = users;
		list.setRows([
			for (u in users)
				[Std.string(u.id), u.surname + " " + u.name, u.classLetter == "" ? Texts.TEACHER_SHORT : "8" + u.classLetter]
		], Texts.NO_USERS);
		remove.enabled = false;
	}
}
