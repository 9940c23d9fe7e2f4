package ui;

import flash.display.Sprite;
import flash.text.TextField;

/** The greeting, logging out, and the password change form. */
class ProfilePanel extends Sprite {
	static inline var LEFT_W = 290;
	static inline var GAP = 40;

	var who:TextField;
	var group:TextField;

	public var currentPassword(default, null):InputField;
	public var newPassword(default, null):InputField;
	public var newPasswordAgain(default, null):InputField;
	public var change(default, null):Button;

	public function new(width:Float, onLogOut:Void->Void, onChangePassword:Void->Void) {
		super();
		var hello = Theme.label(Texts.HELLO, 16, Theme.MUTED);
		hello.y = 4;
		addChild(hello);
		who = Theme.label("", 22, Theme.INK, true);
		who.y = 28;
		addChild(who);
		group = Theme.label("", 15, Theme.ACCENT, true);
		group.y = 66;
		addChild(group);
		var note = Theme.paragraph(Texts.WELCOME_NOTE, LEFT_W, 14, Theme.MUTED);
		note.y = 104;
		addChild(note);
		var logOut = new Button(Texts.OTHER_USER, LEFT_W, 40, Secondary, onLogOut);
		logOut.y = 236;
		addChild(logOut);

		var right = LEFT_W + GAP;
		var fieldW = width - right;
		var title = Theme.label(Texts.CHANGE_PASSWORD, 16, Theme.INK, true);
		title.x = right;
		title.y = 4;
		addChild(title);
		currentPassword = field(Texts.CURRENT_PASSWORD, fieldW, right, 36);
		newPassword = field(Texts.NEW_PASSWORD, fieldW, right, 36 + 52);
		newPasswordAgain = field(Texts.NEW_PASSWORD_AGAIN, fieldW, right, 36 + 104);
		change = new Button(Texts.SET_PASSWORD, fieldW, 40, Primary, onChangePassword);
		change.x = right;
		change.y = 236;
		addChild(change);
		var order = 31;
		for (f in [currentPassword, newPassword, newPasswordAgain])
			f.field.tabIndex = order++;
	}

	/** classLabel empty: a privileged user, who belongs to no class. */
	public function show(name:String, surname:String, classLabel:String):Void {
		who.text = name + " " + surname + "!";
		group.text = classLabel == "" ? Texts.TEACHER : Texts.classOf(classLabel);
		clearPasswords();
	}

	public function clearPasswords():Void {
		for (f in [currentPassword, newPassword, newPasswordAgain])
			f.text = "";
	}

	function field(caption:String, width:Float, x:Float, y:Float):InputField {
		var f = new InputField(caption, width, true);
		f.x = x;
		f.y = y;
		addChild(f);
		return f;
	}
}
