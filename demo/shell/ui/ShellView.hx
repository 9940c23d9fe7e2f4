package ui;

import flash.display.GradientType;
import flash.display.Sprite;
import flash.geom.Matrix;
import flash.text.TextField;
import flash.text.TextFormatAlign;

/**
	The whole screen at 800 × 595: header with the title, the user and the
	exit button; a centred card with the login and registration forms, or,
	once logged in, a wider card with the user's pages; the status line under
	it, and questions on top. Only shows things; Shell decides what.
**/
class ShellView extends Sprite {
	static inline var HEADER_H = 70;
	static inline var CARD_W = 400;
	static inline var WORK_W = 720;
	static inline var CARD_Y = 86;
	static inline var CARD_H = 414;
	static inline var PAD = 32;
	static inline var CONTENT_Y = 84;

	public var login(default, null):LoginForm;
	public var registration(default, null):RegistrationForm;
	public var tabs(default, null):Tabs;
	public var workspace(default, null):Workspace;
	public var status(default, null):StatusBar;
	public var confirm(default, null):ConfirmDialog;
	public var exit(default, null):Button;

	var loginCard:Sprite;
	var workCard:Sprite;
	var user:TextField;

	public function new(actions:ShellActions, quiz:Quiz, mediaItems:Array<MediaItem>) {
		super();
		drawPage();

		exit = new Button(Texts.EXIT, 110, 34, OnDark, actions.exit);
		exit.x = Theme.WIDTH - PAD - 110;
		exit.y = Math.round((HEADER_H - 34) / 2);
		addChild(exit);
		user = Theme.paragraph("", 300, 13, Theme.HEADER_MUTED, TextFormatAlign.RIGHT);
		user.x = exit.x - 16 - 300;
		user.y = Math.round((HEADER_H - 18) / 2);
		addChild(user);

		loginCard = card(CARD_W);
		var inner = CARD_W - 2 * PAD;
		tabs = new Tabs([Texts.TAB_LOGIN, Texts.TAB_REGISTER], inner, actions.selectTab);
		tabs.x = PAD;
		tabs.y = 24;
		loginCard.addChild(tabs);
		login = new LoginForm(inner, actions.logIn);
		registration = new RegistrationForm(inner, actions.register);
		for (panel in [(login : Sprite), registration]) {
			panel.x = PAD;
			panel.y = CONTENT_Y;
			loginCard.addChild(panel);
		}

		workCard = card(WORK_W);
		workspace = new Workspace(WORK_W - 2 * PAD, quiz, mediaItems, actions);
		workspace.x = PAD;
		workspace.y = 24;
		workCard.addChild(workspace);

		status = new StatusBar(600);
		status.x = Math.round((Theme.WIDTH - 600) / 2);
		status.y = CARD_Y + CARD_H + 10;
		addChild(status);

		confirm = new ConfirmDialog();
		addChild(confirm);

		showForm(0);
	}

	/** Logged out: 0 the login form, 1 the registration form. */
	public function showForm(index:Int):Void {
		loginCard.visible = true;
		workCard.visible = false;
		user.text = "";
		tabs.select(index);
		login.visible = index == 0;
		registration.visible = index == 1;
	}

	/** Logged in: the user's pages, starting with the greeting. */
	public function showWorkspace(name:String, surname:String, classLabel:String):Void {
		loginCard.visible = false;
		workCard.visible = true;
		user.text = surname + " " + name + (classLabel == "" ? "" : ", " + classLabel);
		workspace.profile.show(name, surname, classLabel);
		workspace.showPage(Workspace.PROFILE);
	}

	function card(width:Float):Sprite {
		var c = new Sprite();
		c.x = Math.round((Theme.WIDTH - width) / 2);
		c.y = CARD_Y;
		c.graphics.beginFill(0x1F4E79, 0.10);
		c.graphics.drawRoundRect(0, 5, width, CARD_H, 18, 18);
		c.graphics.endFill();
		c.graphics.beginFill(Theme.CARD);
		c.graphics.drawRoundRect(0, 0, width, CARD_H, 18, 18);
		c.graphics.endFill();
		addChild(c);
		return c;
	}

	/**
		The player shows the whole 800 × 595 stage in a window of any shape
		and lets what lies beyond the stage show in the spare strips; the
		page and the header band reach far past the stage so those strips
		continue the page (header colour above, the page's lower colour
		below, both sideways) instead of a bare background.
	**/
	function drawPage():Void {
		var bleed = Theme.BLEED;
		var m = new Matrix();
		m.createGradientBox(Theme.WIDTH, Theme.HEIGHT, Math.PI / 2);
		graphics.beginGradientFill(GradientType.LINEAR, [Theme.PAGE_TOP, Theme.PAGE_BOTTOM], [1, 1], [0, 255], m);
		graphics.drawRect(-bleed, 0, Theme.WIDTH + 2 * bleed, Theme.HEIGHT + bleed);
		graphics.endFill();
		graphics.beginFill(Theme.HEADER);
		graphics.drawRect(-bleed, -bleed, Theme.WIDTH + 2 * bleed, HEADER_H + bleed);
		graphics.endFill();

		var title = Theme.label(Texts.APP_TITLE, 26, Theme.HEADER_TEXT, true);
		title.x = PAD;
		title.y = 8;
		addChild(title);
		var subtitle = Theme.label(Texts.APP_SUBTITLE, 13, Theme.HEADER_MUTED);
		subtitle.x = PAD + 1;
		subtitle.y = 42;
		addChild(subtitle);
	}
}
